// The unit's side of the framing: takes the host's bytes as they come and yields each packet
// between two 0xC0 delimiters, unescaped, in a fixed buffer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vexlon::sim {

class FrameReader {
  public:
    static constexpr std::size_t kCapacity = 8192;

    // Takes one byte; true when it closed a packet, which then sits in packet()/length() until
    // the next call.
    bool Push(std::uint8_t byte);
    const std::uint8_t* packet() const { return packet_.data(); }
    std::size_t length() const { return length_; }
    // Forgets a half-received frame.
    void Reset();

  private:
    std::array<std::uint8_t, kCapacity> packet_{};
    std::size_t length_ = 0;
    bool ready_ = false;  // packet() holds a whole packet
    bool escaped_ = false;
    bool broken_ = false;  // invalid escape or longer than the buffer: dropped at its end
};

}  // namespace vexlon::sim
