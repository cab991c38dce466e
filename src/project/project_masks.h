// The fixed masks of the project file format. Every writer and reader of project files must use
// these same four values.
#pragma once

#include <cstdint>

namespace vexlon {

// XOR-ed into every byte of the three header texts. Below 0x20, so no character of a part or
// file name is lost to it (a byte equal to the mask reads back as the end of the text).
inline constexpr std::uint8_t kProjectTextMask = 0x1D;
inline constexpr std::uint8_t kProjectCfgTagMask = 0x5C;
inline constexpr std::uint8_t kProjectMfmTagMask = 0xA7;
inline constexpr std::uint8_t kProjectEepTagMask = 0x6E;

}  // namespace vexlon
