/*
 * Drives one simulated unit. Bytes from Receive pass through the frame reader; each complete
 * packet is classified, counted, matched against the fault plans and carried out. Its reply is
 * then framed with any injected noise, damage or delay. A reply that is due now, with nothing
 * queued, goes straight to transmit; otherwise it waits in a four-slot ring until Advance moves
 * the clock past its due time. busyUntil_ chains replies so each is due after the one before, and
 * DeliverDue interleaves queued replies with off-line run reports by due time.
 */
#include "unit_model.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "protocol/frame_codec.h"
#include "protocol/packet_crc.h"

namespace vexlon::sim {

namespace {

constexpr std::size_t kFramePadding = 5;  // the 0xFF bytes EncodeFrame puts behind a frame
// Line noise holds escape bytes too, alone and in pairs a frame would allow.
constexpr std::uint8_t kNoise[] = {0x55, 0xAA, 0xDB, 0x12, 0xFF, 0xDB, 0xDC, 0x00, 0x7E};
// Noise ends in this many delimiters: several in a row before a frame, the last one opens it.
constexpr std::size_t kNoiseDelimiters = 2;

}  // namespace

// Chip IDs are seeded from serial × 1000; serial 2, for example, gives 2000.
UnitModel::UnitModel(std::uint32_t serial) : chip_(serial * 1000u) {}

// Each completed packet is handled before the next byte is pushed. One call may therefore carry
// several requests, and a packet split over calls is handled on its last piece.
void UnitModel::Receive(const std::uint8_t* data, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (reader_.Push(data[i])) HandlePacket(reader_.packet(), reader_.length());
    }
}

// Every plan is checked, and the hits combine: flags are ORed, Slow delays add up (100 and 50 give
// 150), and for Status and Garbage the last matching plan wins. requests_ and this operation's
// count have already been raised for the current request.
UnitModel::Effects UnitModel::MatchFaults(Operation op) const {
    Effects fx;
    const std::uint32_t nth = opCounts_[static_cast<std::size_t>(op)];
    for (const FaultPlan& f : faults_) {
        const bool hit = f.atRequest != 0 ? f.atRequest == requests_ && op != Operation::OfflineRun
                                          : (f.operation == Operation::Any || f.operation == op) &&
                                                (f.occurrence == 0 || f.occurrence == nth);
        if (!hit) continue;
        switch (f.fault) {
            case Fault::None:
                break;
            case Fault::NoReply:
                fx.noReply = true;
                break;
            case Fault::WrongCheck:
                fx.wrongCheck = true;
                break;
            case Fault::BrokenFrame:
                fx.broken = true;
                break;
            case Fault::Status:
                fx.status = f.status;
                break;
            case Fault::Garbage:
                fx.garbage = std::min<std::size_t>(f.garbageCount, kMaxGarbage);
                break;
            case Fault::Slow:
                fx.delayMs += f.delayMs;
                break;
        }
    }
    return fx;
}

void UnitModel::HandlePacket(const std::uint8_t* p, std::size_t n) {
    const Operation op = ClassifyRequest(p, n);
    // What lies between frames (the host's padding, line noise) is no request.
    if (op == Operation::Unknown && n < kMinReplyLength) return;
    // The counters rise before faults are matched, so occurrence 1 hits the first request of its
    // kind.
    ++requests_;
    ++opCounts_[static_cast<std::size_t>(op)];
    requestBefore_ = std::exchange(lastRequest_, op);
    if (onRequest) onRequest(op);
    const Effects fx = MatchFaults(op);
    if (fx.noReply) return;
    // A Status fault replaces Execute entirely, so the request has no effect even when its length
    // or check value is bad. A zero length (restart, firmware end) sends nothing, and busyUntil_
    // stays unchanged.
    const std::size_t length = fx.status ? StatusReply(p, *fx.status) : Execute(op, p, n);
    if (length == 0) return;
    Send(length, OperationMs(op) + fx.delayMs, fx);
}

// Program and read times are charged per request, one block each. Anything unlisted, including
// identification, restart and firmware requests, takes otherMs.
std::uint64_t UnitModel::OperationMs(Operation op) const {
    switch (op) {
        case Operation::Configure:
            return times.configureMs;
        case Operation::DownloadBlock:
            return times.downloadBlockMs;
        case Operation::Erase:
            return times.eraseMs;
        case Operation::BlankCheck:
            return times.blankCheckMs;
        case Operation::ProgramMain:
        case Operation::ProgramEep:
            return times.programBlockMs;
        case Operation::ReadMain:
        case Operation::ReadEep:
            return times.readBlockMs;
        case Operation::WriteOptionBytes:
        case Operation::ReadOptionBytes:
            return times.optionBytesMs;
        default:
            return times.otherMs;
    }
}

void UnitModel::Send(std::size_t length, std::uint64_t delayMs, const Effects& fx) {
    Outgoing& o = staging_;
    std::size_t n = 0;
    // With garbage 4, the noise is kNoise[0], kNoise[1] and two kFrameEnd; with garbage 1, it is a
    // single kFrameEnd.
    for (; n < fx.garbage; ++n)
        o.bytes[n] = n + kNoiseDelimiters >= fx.garbage ? kFrameEnd : kNoise[n % sizeof kNoise];
    // The check value is damaged before framing, so the frame still decodes but its check fails.
    if (fx.wrongCheck && length >= 2) reply_[length - 2] ^= 0x5A;
    const std::size_t framed =
        EncodeFrame(reply_.data(), length, o.bytes.data() + n, o.bytes.size() - n);
    if (framed == 0) return;
    const std::size_t start = n;
    n += framed - kFramePadding;
    if (fx.broken) {
        // An escape byte followed by a byte that no escape allows.
        o.bytes[start + 1] = kFrameEsc;
        o.bytes[start + 2] = 0x00;
    }
    o.size = n;
    // Replies follow one another: at now 0, with the unit busy until 500, a 100-ms reply is due at
    // 600.
    const std::uint64_t due = std::max(now_, busyUntil_) + delayMs;
    busyUntil_ = due;
    o.dueMs = due;
    // A reply is sent at once only when nothing is waiting, so an immediate reply never overtakes
    // a delayed one.
    if (due <= now_ && queueCount_ == 0) {
        Deliver(o.bytes.data(), o.size);
        return;
    }
    // A unit answers one request at a time; more waiting replies than slots means the host
    // did not wait for them, and the newest is lost.
    if (queueCount_ == queue_.size()) return;
    Outgoing& slot = queue_[(queueHead_ + queueCount_) % queue_.size()];
    slot.dueMs = o.dueMs;
    slot.size = o.size;
    std::memcpy(slot.bytes.data(), o.bytes.data(), o.size);
    ++queueCount_;
}

void UnitModel::Deliver(const std::uint8_t* bytes, std::size_t size) {
    if (transmit) transmit(bytes, size);
}

// Queued due times never decrease, because each one starts from the busyUntil_ set by the reply
// before it. The head is therefore the earliest.
std::uint64_t UnitModel::NextDueMs() const {
    std::uint64_t next = kNever;
    if (queueCount_ > 0) next = queue_[queueHead_].dueMs;
    if (run_.pending()) next = std::min(next, run_.next().dueMs);
    return next;
}

void UnitModel::DeliverDue() {
    for (;;) {
        const bool reply = queueCount_ > 0 && queue_[queueHead_].dueMs <= now_;
        const bool report = run_.pending() && run_.next().dueMs <= now_;
        if (!reply && !report) return;
        // When due times are equal, the reply goes before the run report.
        if (reply && (!report || queue_[queueHead_].dueMs <= run_.next().dueMs)) {
            const Outgoing& o = queue_[queueHead_];
            queueHead_ = (queueHead_ + 1) % queue_.size();
            --queueCount_;
            Deliver(o.bytes.data(), o.size);
            continue;
        }
        std::array<std::uint8_t, 2 * 8 + 2 + kFramePadding> frame{};
        const auto& bytes = run_.next().bytes;
        const std::size_t n = EncodeFrame(bytes.data(), bytes.size(), frame.data(), frame.size());
        // Popped only after encoding, because bytes refers into the run.
        run_.Pop();
        Deliver(frame.data(), n - kFramePadding);
    }
}

// Steps the clock to each due time in turn, so transmit sees outputs in order with NowMs() at
// their due time. From 0, Advance(1000) with replies due at 500 and 800 sends them at 500 and 800,
// then ends at 1000.
void UnitModel::Advance(std::uint64_t ms) {
    const std::uint64_t target = now_ + ms;
    for (;;) {
        const std::uint64_t next = NextDueMs();
        if (next > target) break;
        now_ = std::max(now_, next);
        DeliverDue();
    }
    now_ = target;
}

bool UnitModel::StartOfflineRun(bool freshChip) {
    if (!offline_ || !job_.configured || run_.pending()) return false;
    if (chip_.Fit(job_.part) != status::kOk) return false;
    if (freshChip) chip_.Insert(ChipState::Blank);
    ++opCounts_[static_cast<std::size_t>(Operation::OfflineRun)];
    // Only the Status result of the matching is used: its code becomes the run's result. The run
    // is planned from when the unit is free of replies, and DeliverDue sends at once any stage
    // already due.
    const Effects fx = MatchFaults(Operation::OfflineRun);
    run_.Plan(chip_, job_, times, std::max(now_, busyUntil_), fx.status);
    DeliverDue();
    return true;
}

}  // namespace vexlon::sim
