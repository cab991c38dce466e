/*
 * Computes the packet check value: for each byte the 16-bit register shifts right, takes in the
 * byte, and takes in the feedback word when its low bit was set.
 */
#include "protocol/packet_crc.h"

namespace vexlon {

std::uint16_t PacketCrc(const std::uint8_t* bytes, std::size_t first, std::size_t last) {
    if (first > 0xFFFFFF || last > 0xFFFFFF || last < first) return 0;
    std::uint32_t crc = 0;
    for (std::size_t i = first; i <= last; ++i) {
        std::uint32_t feedback = (crc & 1u) ? kCrcFeedback : 0u;
        crc = ((crc >> 1) ^ bytes[i] ^ feedback) & 0xFFFFu;
    }
    return static_cast<std::uint16_t>(crc);
}

}  // namespace vexlon
