// The programmer firmware as read from its file at start-up, unscrambled.
#pragma once

#include <array>
#include <cstdint>

namespace vexlon {

inline constexpr std::size_t kFirmwareBufferSize = 65536;

struct FirmwareImage {
    std::array<std::uint8_t, kFirmwareBufferSize> buffer{};
    bool firmwareValid = false;
    std::uint32_t firmwareStart = 0;
    std::uint32_t firmwareEnd = 0;
};

}  // namespace vexlon
