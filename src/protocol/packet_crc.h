// The 16-bit check value of every packet: one shift per byte with a fixed feedback word.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexlon {

inline constexpr std::uint16_t kCrcFeedback = 0x4A12;

// Check value over bytes[first .. last] inclusive; 0 when last < first or either index is
// above 0xFFFFFF.
std::uint16_t PacketCrc(const std::uint8_t* bytes, std::size_t first, std::size_t last);

// Stores a 16-bit value low byte first.
inline void PutLe16(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}
inline void PutLe32(std::uint8_t* at, std::uint32_t value) {
    PutLe16(at, value);
    PutLe16(at + 2, value >> 16);
}
inline std::uint16_t GetLe16(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}
inline std::uint32_t GetLe32(const std::uint8_t* at) {
    return GetLe16(at) | (static_cast<std::uint32_t>(GetLe16(at + 2)) << 16);
}

}  // namespace vexlon
