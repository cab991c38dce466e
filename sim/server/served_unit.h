// One simulated unit served on its own pseudo-terminal: the bytes between the terminal and the
// unit, paced at line rate when asked and, towards the host, passed through the model of a USB
// serial adapter when it has a latency timer; and the hang-up faults, which close the terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "line_pacer.h"
#include "pseudo_terminal.h"
#include "sim_options.h"
#include "unit_endpoint.h"
#include "usb_adapter.h"

namespace vexlon::sim {

class ServedUnit {
  public:
    ServedUnit(int number, std::unique_ptr<UnitEndpoint> unit, HangupFaults faults, bool pace,
               unsigned latencyMs);

    bool Open(std::string& error) { return pty_.Open(error); }
    int Number() const { return number_; }
    const std::string& PortPath() const { return pty_.SlavePath(); }
    bool Live() const { return pty_.IsOpen(); }

    // The descriptor to poll and what to wait for; -1 once hung up.
    int Fd() const { return pty_.Master(); }
    short PollEvents() const;
    void OnPoll(short revents, std::uint64_t nowUs);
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
    PseudoTerminal pty_;
    LinePacer rxPacer_;
    LinePacer txPacer_;
    UsbAdapter adapter_;
    std::vector<std::uint8_t> rx_;     // from the host, waiting for the line
    std::vector<std::uint8_t> tx_;     // from the unit, in the adapter or waiting for the line
    bool txBlocked_ = false;           // the terminal's buffer is full
    std::uint64_t unreadSinceUs_ = 0;  // when bytes to the host were first seen waiting; 0: none
    bool unheard_ = false;             // no host has read for a while
    std::uint64_t nowUs_ = 0;          // the time of the current turn, for bytes the unit transmits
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
