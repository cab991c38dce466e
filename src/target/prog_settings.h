// The settings snapshot: the operator's programming options in the encodings the programmer
// units expect. targetFlags, programFlags and familyFlags live in SelectedChip, where the
// family set-up gives them their base values.
#pragma once

#include <cstdint>

namespace vexlon {

// The bit of snFlags that has the units write the serial number big-endian.
inline constexpr std::uint8_t kSnFlagBigEndian = 0x20;

struct ProgSettings {
    std::uint8_t snFlags = 0;
    std::uint8_t supplyFlags = 0;
    std::uint8_t outputFlags = 0;
    std::uint8_t autoDetect = 0;
    std::uint8_t insertSettle = 0;
    std::uint8_t removeSettle = 0;
    std::uint8_t powerUpSettle = 0;
    std::uint8_t powerDownSettle = 0;
    std::uint16_t runTime = 0;
    std::uint8_t countLimitOn = 0;
    std::uint32_t countLimit = 0xFFFFFFFF;
    std::uint8_t writeOptionBytes = 0;
    std::uint8_t eepWriteAllowed = 0;
};

// Serial-number settings, sent in the serial-number block of the configuration block.
struct SerialNumberSettings {
    std::uint8_t snEnable = 0;
    std::uint8_t snLength = 4;
    std::uint16_t snIncrement = 1;
    std::uint32_t snWord = 0x00FFFFFF;
    std::uint32_t snStart = 0;
    std::uint8_t snDisplayFlags = 0;  // bit 0 decimal display, bit 2 big-endian
};

}  // namespace vexlon
