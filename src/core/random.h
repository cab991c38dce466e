// The pseudo-random source behind the random fields of requests, firmware pads and project files.
#pragma once

#include <cstdint>

namespace vexlon {

class Random {
  public:
    virtual ~Random() = default;
    // A value uniform in 0 .. bound - 1; bound is at least 1.
    virtual std::uint32_t Below(std::uint32_t bound) = 0;

    // A byte 0..254, the range every random byte field of the protocol uses.
    std::uint8_t Byte254() { return static_cast<std::uint8_t>(Below(255)); }
};

// A small deterministic generator (xorshift) good enough for padding and masks.
class XorShiftRandom final : public Random {
  public:
    explicit XorShiftRandom(std::uint64_t seed = 0x9E3779B97F4A7C15ull) : state_(seed ? seed : 1) {}
    std::uint32_t Below(std::uint32_t bound) override {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return bound ? static_cast<std::uint32_t>((state_ >> 11) % bound) : 0;
    }

  private:
    std::uint64_t state_;
};

}  // namespace vexlon
