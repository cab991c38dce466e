// One simulated unit served on its own port (a pseudo-terminal, or on Windows a virtual COM port):
// the bytes between the port and the unit, paced at line rate when asked and, towards the host,
// passed through the model of a USB serial adapter when it has a latency timer; and the hang-up
// faults, which close the port.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "line_pacer.h"
#include "sim_options.h"
#include "unit_endpoint.h"
#include "unit_port.h"
#include "usb_adapter.h"

namespace vexlon::sim {

class ServedUnit {
  public:
    ServedUnit(int number, std::unique_ptr<UnitPort> port, std::unique_ptr<UnitEndpoint> unit,
               HangupFaults faults, bool pace, unsigned latencyMs);

    bool Open(std::string& error) { return port_->Open(error); }
    int Number() const { return number_; }
    const UnitPort& Port() const { return *port_; }
    bool Live() const { return port_->IsOpen(); }

    // What the server waits on the port for: bytes from the host, room towards it.
    bool WantsBytes() const;
    bool WaitsForRoom() const { return txBlocked_; }
    // The wait has ended with bytes from the host, or room towards it, perhaps there.
    void OnReady(bool bytes, bool room, std::uint64_t nowUs);
    // Moves bytes that are due, lets the unit's time run and carries out due faults.
    void Service(std::uint64_t nowUs);
    // The next time Service has something to do; UnitEndpoint::kNever when only bytes from the
    // host can wake the unit.
    std::uint64_t NextWakeUs() const;
    // Bytes the line has carried so far, each way.
    std::uint64_t BytesFromHost() const { return fromHost_; }
    std::uint64_t BytesToHost() const { return toHost_; }

  private:
    void ReadFromHost(std::uint64_t nowUs);
    void DeliverToUnit(std::uint64_t nowUs);
    void WriteToHost(std::uint64_t nowUs);
    // Drops what no host has read for a while, as a real unit's line loses what nobody hears.
    void DropUnheard(std::uint64_t nowUs);
    std::uint64_t UnheardAfterUs() const;
    // Bytes from the unit that the line has not carried yet.
    std::size_t WaitingForLine() const { return tx_.size() - adapter_.Holding(); }
    // How many of the bytes count ends before the step at which the unit hangs up; count when
    // it does not come in them.
    std::size_t BytesBeforeHangupStep(const std::uint8_t* data, std::size_t count);
    void HangUp(const char* why);

    int number_;
    std::unique_ptr<UnitEndpoint> unit_;
    HangupFaults faults_;
    std::unique_ptr<UnitPort> port_;
    LinePacer rxPacer_;
    LinePacer txPacer_;
    UsbAdapter adapter_;
    std::vector<std::uint8_t> rx_;      // from the host, waiting for the line
    std::vector<std::uint8_t> tx_;      // from the unit, in the adapter or waiting for the line
    bool txBlocked_ = false;            // the port's buffer is full
    std::uint64_t unreadSinceUs_ = 0;   // when bytes to the host were first seen waiting; 0: none
    std::size_t unreadAtLastLook_ = 0;  // bytes to the host waiting when DropUnheard last looked
    bool unheard_ = false;              // no host has read for a while
    std::uint64_t nowUs_ = 0;  // the time of the current turn, for bytes the unit transmits
    std::uint64_t fromHost_ = 0;
    std::uint64_t toHost_ = 0;
    std::uint64_t firstContactUs_ = 0;
    bool contacted_ = false;
    // Request frames seen, for the hang-up at a step.
    unsigned steps_ = 0;
    bool inFrame_ = false;
    std::size_t frameLength_ = 0;
};

}  // namespace vexlon::sim
