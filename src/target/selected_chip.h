// The selected part: which chip is programmed, its memory sizes and address ranges, the three
// bytes every request header carries to name it, and its 128-byte option area.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "protocol/protocol.h"

namespace vexlon {

inline constexpr std::size_t kOptionAreaSize = kOptionAreaBytes;

struct SelectedChip {
    bool chipSelected = false;
    std::uint8_t vendorGroup = 2;
    std::string partName;
    std::uint8_t modelCode = 12;
    std::uint8_t familyCode = 0;
    std::uint8_t chipIndex = 0;
    std::uint16_t flashSizeKB = 128;
    std::uint16_t eepSize = 0;
    std::uint16_t sectorSize = 1024;
    std::uint16_t sectorCount = 128;
    std::uint32_t flashStart = 0;
    std::uint32_t flashEnd = 0;
    std::uint32_t eepStart = 0;
    std::uint32_t eepEnd = 0;
    std::uint8_t targetFlags = 0;
    std::uint8_t programFlags = 0;
    std::uint8_t familyFlags = 0;
    std::array<std::uint8_t, kOptionAreaSize> optionArea{};
};

}  // namespace vexlon
