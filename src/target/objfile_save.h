// What the HEX and S-record savers share: the range check and the record text.
#pragma once

#include <cstdint>
#include <string>

namespace vexlon::objfile {

// Saved records hold at most this many data bytes and start on multiples of it, so no record
// crosses a 64-KB boundary. 16 is the length every reader takes.
inline constexpr std::uint32_t kSaveRecordBytes = 16;

// Saved files use CR LF line ends, as the system's other text files do.
inline constexpr char kSaveLineEnd[] = "\r\n";

// False with a reason when addresses first..last cannot be saved from a buffer based at base.
inline bool CheckSaveRange(std::uint32_t base, std::uint32_t first, std::uint32_t last,
                           std::string* error) {
    const char* reason = nullptr;
    if (last < first) reason = "the range to save is empty (last address below the first)";
    if (first < base) reason = "the range to save starts below the buffer's base address";
    if (reason && error) *error = reason;
    return reason == nullptr;
}

}  // namespace vexlon::objfile
