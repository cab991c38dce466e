// The host's memory images of the target: the main-flash image buffer (4 MB, allocated once)
// and the NVM buffer of the data area, with what the loads and the report know about them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace vexlon {

inline constexpr std::size_t kImageBufferSize = 0x400000;
inline constexpr std::size_t kImageFillSize = 0x40000;  // what a new object file fills
inline constexpr std::size_t kNvmBufferSize = 4096;

struct ImageStore {
    std::vector<std::uint8_t> image = std::vector<std::uint8_t>(kImageBufferSize, 0x00);
    std::array<std::uint8_t, kNvmBufferSize> nvm{};
    bool imageLoaded = false;
    bool fileFromDialog = false;
    std::uint32_t fileLow = 0;
    std::uint32_t fileHigh = 0;
    std::uint32_t binOffset = 0;
    std::uint16_t crcChecksum = 0;
    std::uint16_t accChecksum = 0;
};

}  // namespace vexlon
