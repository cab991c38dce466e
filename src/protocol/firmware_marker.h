// Constants of the programmer firmware file that the host and the tools that write such files
// must agree on.
#pragma once

#include <cstdint>

namespace vexlon {

inline constexpr const char* kFirmwareFileName = "VexlonRNQ.FWR";
// The seven marker characters, each stored XOR kFirmwareMarkerMask.
inline constexpr char kFirmwareMarker[] = "QenFmWr";
inline constexpr std::uint8_t kFirmwareMarkerMask = 0x3C;

}  // namespace vexlon
