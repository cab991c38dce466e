// The fixed buffers of one channel's link. They live as long as the program and are never
// reallocated; the codec works on them in place.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vexlon {

inline constexpr std::size_t kPacketBufferSize = 8192;
// Large enough for the largest reply (4096 data bytes + 10) with every byte escaped, so that a
// valid reply never overflows it whatever data it carries.
inline constexpr std::size_t kFrameBufferSize = 2 * (4096 + 10) + 2 + 30;
// The largest request (4170 bytes) fully escaped, plus delimiters and the five trailing 0xFF.
inline constexpr std::size_t kTransmitBufferSize = 2 * 4170 + 7;
inline constexpr std::size_t kReceiveBufferSize = 16384;

struct LinkBuffers {
    std::array<std::uint8_t, kPacketBufferSize> packet{};
    std::array<std::uint8_t, kFrameBufferSize> frame{};
    std::array<std::uint8_t, kTransmitBufferSize> transmit{};
    std::array<std::uint8_t, kReceiveBufferSize> receive{};
    std::size_t frameLength = 0;
};

}  // namespace vexlon
