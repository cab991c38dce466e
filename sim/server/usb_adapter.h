// The USB serial adapter between a unit's line and the host, in the unit-to-host direction. The
// adapter gathers what the line brings and sends it to the host in USB packets of at most 62
// data bytes: a full packet goes at once, a partial one when the adapter's latency timer
// expires. The timer runs from the last packet sent and, with nothing to send, expires again
// and again at the same period (a real adapter sends a packet of status bytes alone then), so a
// short reply waits up to one period for the next expiry. Latency 0 stands for no adapter:
// bytes reach the host as the line carries them.
//
// The model counts bytes; the bytes themselves stay in the caller's queue, in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

namespace vexlon::sim {

class UsbAdapter {
  public:
    static constexpr std::size_t kPacketBytes = 62;
    static constexpr unsigned kMaxLatencyMs = 255;
    static constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

    explicit UsbAdapter(unsigned latencyMs) : periodUs_(std::uint64_t{latencyMs} * 1000) {}

    bool On() const { return periodUs_ != 0; }

    // count bytes came off the line at nowUs.
    void Take(std::size_t count, std::uint64_t nowUs) {
        if (count == 0) return;
        Advance(nowUs);
        if (!On()) {
            ready_ += count;
            return;
        }
        if (held_ == 0) expiryUs_ = NextExpiryAfter(nowUs);
        held_ += count;
        if (held_ < kPacketBytes) return;
        const std::size_t full = held_ - held_ % kPacketBytes;
        ready_ += full;
        held_ -= full;
        anchorUs_ = nowUs;
        if (held_ > 0) expiryUs_ = NextExpiryAfter(nowUs);
    }

    // Lets the timer run to nowUs: a partial packet whose expiry has come is sent.
    void Advance(std::uint64_t nowUs) {
        if (held_ == 0 || nowUs < expiryUs_) return;
        ready_ += held_;
        held_ = 0;
        anchorUs_ = expiryUs_;
    }

    // Bytes sent to the host and not yet handed on by the caller.
    std::size_t Ready() const { return ready_; }
    // Bytes the line has brought that are not yet handed on: held plus ready.
    std::size_t Holding() const { return held_ + ready_; }
    // count of the ready bytes were handed on.
    void HandedOn(std::size_t count) { ready_ -= count < ready_ ? count : ready_; }
    // When the held bytes go out by the timer; kNever when none are held.
    std::uint64_t NextSendUs() const { return held_ > 0 ? expiryUs_ : kNever; }
    // The bytes were dropped (the line hung up).
    void Clear() { held_ = ready_ = 0; }
    // How many more bytes fill the packet being gathered.
    std::size_t RoomInPacket() const { return kPacketBytes - held_; }

  private:
    // The first expiry of the timer later than nowUs.
    std::uint64_t NextExpiryAfter(std::uint64_t nowUs) const {
        const std::uint64_t since = nowUs - anchorUs_;
        return anchorUs_ + (since / periodUs_ + 1) * periodUs_;
    }

    std::uint64_t periodUs_;
    std::uint64_t anchorUs_ = 0;  // when the last packet went out: the timer's phase
    std::uint64_t expiryUs_ = 0;
    std::size_t held_ = 0;
    std::size_t ready_ = 0;
};

}  // namespace vexlon::sim
