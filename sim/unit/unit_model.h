// A simulated programmer unit: the stand-in for the hardware behind one serial port.
//
// The host's bytes go in through Receive(); the unit's bytes come out through `transmit`. The
// unit answers every request of the command set (identification, configuration, data blocks,
// restart, blank check, erase, programming, reads, option bytes, chip ID, read address,
// firmware blocks) on the chip in its socket, keeps a downloaded job in its own memory and,
// after a restart, runs that job by itself on demand, telling each stage in run reports. The
// restart that ends a download hands the job over; a restart on its own is the host's Start
// Off-line.
//
// Time is the model's own: it starts at 0 and moves only through Advance(). Replies whose
// operation takes no simulated time go out at once, from inside Receive(); slow operations,
// injected delays and the stages of an off-line run go out when Advance() reaches their due
// time (NextDueMs()). Nothing here allocates once the model is constructed, except when
// configuring faults or adopting a configuration's texts.
//
// Faults (FaultPlan) are injected per unit: lost requests, wrong check values, broken frames,
// a given status code at a given step, noise between frames, slow replies.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "frame_reader.h"
#include "offline_run.h"
#include "sim_chip.h"
#include "unit_faults.h"
#include "unit_firmware.h"
#include "unit_job.h"

namespace vexlon::sim {

class UnitModel {
  public:
    using Transmit = std::function<void(const std::uint8_t*, std::size_t)>;
    static constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

    // serial seeds the unique IDs of the chips this unit is given.
    explicit UnitModel(std::uint32_t serial = 1);
    UnitModel(const UnitModel&) = delete;
    UnitModel& operator=(const UnitModel&) = delete;

    // Where the unit's bytes go. Called from Receive(), Advance() and StartOfflineRun(); it must
    // not feed bytes back into this unit's Receive() from inside the call (queue them instead).
    Transmit transmit;
    // When set, told of every request the unit takes, before it is carried out.
    std::function<void(Operation)> onRequest;
    // The model text of the identification reply.
    std::string modelText = "Vexlon200RNQ";
    // Simulated operation times; all 0 by default.
    FlashTimes times;

    // Bytes from the host, in any pieces.
    void Receive(const std::uint8_t* data, std::size_t count);
    // Moves the unit's clock on by ms, sending everything that falls due meanwhile in order.
    void Advance(std::uint64_t ms);
    // The time at which the next queued output is due, or kNever.
    std::uint64_t NextDueMs() const;
    std::uint64_t NowMs() const { return now_; }

    void AddFault(const FaultPlan& plan) { faults_.push_back(plan); }
    void ClearFaults() { faults_.clear(); }

    // The chip in the socket; tests and the server may put one in a given state.
    SimChip& chip() { return chip_; }
    const SimChip& chip() const { return chip_; }
    // The downloaded job.
    const UnitJob& job() const { return job_; }
    // The firmware the host has sent, unscrambled.
    const UnitFirmware& firmware() const { return firmware_; }

    // True after a restart request, until the next identification.
    bool offline() const { return offline_; }
    // True while off-line through the restart right after a download's last block, which hands
    // the job over; false after a restart that followed any other request (Start Off-line).
    bool offlineByDownload() const { return offlineByDownload_; }
    // One of the unit's own runs, as when the operator puts a part into the socket: a fresh
    // blank chip (or, with freshChip false, the chip as it is) programmed from the job. False
    // when the unit is not in off-line mode, has no job, or is still busy with a run.
    bool StartOfflineRun(bool freshChip = true);
    // Result code of the last off-line run (0x06 good).
    std::uint8_t lastRunResult() const { return run_.result(); }

    // Requests received (every frame that is one), in total and per operation.
    std::uint32_t requestCount() const { return requests_; }
    std::uint32_t Count(Operation op) const { return opCounts_[static_cast<std::size_t>(op)]; }

  private:
    static constexpr std::size_t kMaxGarbage = 256;
    static constexpr std::size_t kReplyCapacity = 8 + 4096 + 2;
    static constexpr std::size_t kOutCapacity = kMaxGarbage + 2 * kReplyCapacity + 8;
    static constexpr std::size_t kQueueSlots = 4;

    struct Effects {
        bool noReply = false;
        std::optional<std::uint8_t> status;
        bool wrongCheck = false;
        bool broken = false;
        std::size_t garbage = 0;
        std::uint64_t delayMs = 0;
    };
    struct Outgoing {
        std::uint64_t dueMs = 0;
        std::size_t size = 0;
        std::array<std::uint8_t, kOutCapacity> bytes{};
    };

    void HandlePacket(const std::uint8_t* p, std::size_t n);
    Effects MatchFaults(Operation op) const;
    // Carries out a checked request; returns the reply's length in reply_ (0: no reply).
    std::size_t Execute(Operation op, const std::uint8_t* p, std::size_t n);
    std::size_t ExecuteCommand(Operation op, const std::uint8_t* p);
    std::size_t IdentityReply();
    std::size_t StatusReply(const std::uint8_t* request, std::uint8_t code);
    std::size_t FinishReply(const std::uint8_t* request, std::size_t payload);
    std::uint64_t OperationMs(Operation op) const;
    void Send(std::size_t length, std::uint64_t delayMs, const Effects& fx);
    void Deliver(const std::uint8_t* bytes, std::size_t size);
    void DeliverDue();

    FrameReader reader_;
    SimChip chip_;
    UnitJob job_;
    UnitFirmware firmware_;
    OfflineRun run_;
    bool offline_ = false;
    bool offlineByDownload_ = false;
    // The request taken before the one being carried out, and that one.
    Operation requestBefore_ = Operation::Any;
    Operation lastRequest_ = Operation::Any;
    std::vector<FaultPlan> faults_;
    std::uint32_t requests_ = 0;
    std::array<std::uint32_t, static_cast<std::size_t>(Operation::kCount)> opCounts_{};
    std::uint64_t now_ = 0;
    std::uint64_t busyUntil_ = 0;
    std::array<std::uint8_t, kReplyCapacity> reply_{};
    Outgoing staging_;
    std::array<Outgoing, kQueueSlots> queue_;
    std::size_t queueHead_ = 0;
    std::size_t queueCount_ = 0;
};

// Which operation a request packet asks for (Operation::Unknown for anything else).
Operation ClassifyRequest(const std::uint8_t* p, std::size_t n);

}  // namespace vexlon::sim
