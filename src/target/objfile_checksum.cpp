// The buffer fill and the two image checksums.
#include <cstring>

#include "protocol/packet_crc.h"
#include "target/object_file.h"

namespace vexlon {

void InitialDataBuffer(std::uint8_t* buffer, std::size_t lastIndex, std::uint8_t fill) {
    if (lastIndex == SIZE_MAX) return;  // no buffer is that long; the count would wrap to 0
    std::memset(buffer, fill, lastIndex + 1);
}

// The image CRC shown to the operator and sent to the programmer units is the packet check
// value over the image range, so both ends compute it with one algorithm.
std::uint16_t GetTolvarCheckSum(const std::uint8_t* buffer, std::size_t first, std::size_t last) {
    return PacketCrc(buffer, first, last);
}

std::uint16_t GetBinaryCheckSum(const std::uint8_t* buffer, std::size_t first, std::size_t last) {
    if (last < first) return 0;
    std::uint32_t sum = 0;
    for (std::size_t i = first;; ++i) {
        sum += buffer[i];
        if (i == last) break;
    }
    return static_cast<std::uint16_t>(sum);
}

}  // namespace vexlon
