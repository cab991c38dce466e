// Builders of single HEX and S-record lines for the image-file tests, with the checksum right
// unless a test asks for it off.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/format.h"

namespace vexlon::test {

inline std::string HexRecord(unsigned type, unsigned offset, const std::vector<std::uint8_t>& data,
                             int checksumDelta = 0) {
    unsigned sum = static_cast<unsigned>(data.size()) + (offset >> 8) + (offset & 0xFF) + type;
    std::string line = Format(":%02X%04X%02X", static_cast<unsigned>(data.size()), offset, type);
    for (auto b : data) {
        line += Format("%02X", b);
        sum += b;
    }
    return line + Format("%02X\n", (0x100 - sum + static_cast<unsigned>(checksumDelta)) & 0xFF);
}

// width: address bytes (2, 3 or 4).
inline std::string SRecord(unsigned type, std::uint32_t address, unsigned width,
                           const std::vector<std::uint8_t>& data, int checksumDelta = 0) {
    const auto count = static_cast<unsigned>(width + data.size() + 1);
    unsigned sum = count;
    std::string line = Format("S%u%02X", type, count);
    for (unsigned i = width; i-- > 0;) {
        const unsigned b = (address >> (8 * i)) & 0xFF;
        line += Format("%02X", b);
        sum += b;
    }
    for (auto b : data) {
        line += Format("%02X", b);
        sum += b;
    }
    return line + Format("%02X\n", (~sum + static_cast<unsigned>(checksumDelta)) & 0xFF);
}

}  // namespace vexlon::test
