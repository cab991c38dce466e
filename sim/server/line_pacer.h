// Line-rate pacing of one direction of a serial line: at 1,000,000 baud with 8 data bits, no
// parity and 2 stop bits a byte takes 11 bit times, 11 microseconds. Bytes queued for the line
// become due one by one at that rate; with pacing off they are due at once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexlon::sim {

class LinePacer {
  public:
    static constexpr std::uint64_t kByteMicros = 11;

    explicit LinePacer(bool on) : on_(on) {}

    // Bytes were queued for the line at nowUs while it was empty.
    void Arrived(std::uint64_t nowUs) {
        if (busyUntilUs_ < nowUs) busyUntilUs_ = nowUs;
    }
    // How many of the queued bytes the line has carried by nowUs.
    std::size_t Due(std::uint64_t nowUs, std::size_t queued) const {
        if (!on_) return queued;
        if (nowUs <= busyUntilUs_) return 0;
        const std::uint64_t n = (nowUs - busyUntilUs_) / kByteMicros;
        return n < queued ? static_cast<std::size_t>(n) : queued;
    }
    // count bytes have left the queue.
    void Consume(std::size_t count) { busyUntilUs_ += count * kByteMicros; }
    // When count bytes will be due.
    std::uint64_t DueAtUs(std::size_t count) const {
        return on_ ? busyUntilUs_ + count * kByteMicros : 0;
    }

  private:
    bool on_;
    std::uint64_t busyUntilUs_ = 0;
};

}  // namespace vexlon::sim
