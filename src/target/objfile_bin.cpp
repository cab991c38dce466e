// Raw binary files: the file's bytes go to buffer[atIndex ..]. The whole file must fit; nothing
// is cut off.
#include <algorithm>
#include <cstring>
#include <string>

#include "core/format.h"
#include "target/object_file.h"
#include "target/objfile_io.h"
#include "target/objfile_spans.h"

namespace vexlon {

using objfile::Refused;

LoadResult DoOpenFile_BIN_Routine(const std::string& path, std::uint8_t* buffer,
                                  std::size_t bufferSize, std::size_t atIndex) {
    // An index at or past the end leaves no room, so this refusal keeps room below at least 1 and
    // bufferSize - atIndex from wrapping.
    if (atIndex >= bufferSize)
        return Refused(
            Format("placement index 0x%zX lies beyond the 0x%zX-byte buffer", atIndex, bufferSize));
    // room bounds the read: a 0x1000-byte buffer with atIndex 0xF00 takes a file of at most 0x100
    // bytes, and a 0x101-byte file comes back as kTooLarge.
    const std::size_t room = bufferSize - atIndex;
    // Read into memory first: a file that fails half-way must not leave half its bytes behind.
    std::string bytes;
    LoadResult result;
    // ReadWholeFile fills result.error itself on open and read failures, so the default case
    // returns result as it stands; only the size refusal is worded here.
    switch (objfile::ReadWholeFile(path, room, &bytes, &result.error)) {
        case objfile::ReadStatus::kOk:
            break;
        case objfile::ReadStatus::kTooLarge:
            return Refused(
                Format("the file is longer than the 0x%zX bytes that fit from index "
                       "0x%zX into the 0x%zX-byte buffer",
                       room, atIndex, bufferSize));
        default:
            return result;
    }
    // Refused before the range is set, since size - 1 would wrap for an empty file.
    if (bytes.empty()) return Refused("the file is empty");
    // The read limit was room, so the copy ends inside the buffer.
    std::memcpy(buffer + atIndex, bytes.data(), bytes.size());
    result.ok = true;
    result.low = static_cast<std::uint32_t>(atIndex);
    result.high = static_cast<std::uint32_t>(bytes.size() - 1);
    return result;
}

LoadResult DoOpenFile_BIN_Routine(const std::string& path, std::uint32_t base, std::uint8_t* buffer,
                                  std::size_t bufferSize, std::size_t atIndex,
                                  const LoadWindow& window) {
    // A binary file is never larger than the 4-GB address space it is placed into.
    std::string bytes;
    LoadResult result;
    switch (objfile::ReadWholeFile(path, objfile::kMaxTextFileSize, &bytes, &result.error)) {
        case objfile::ReadStatus::kOk:
            break;
        case objfile::ReadStatus::kTooLarge:
            return Refused(objfile::kTextTooLarge);
        default:
            return result;
    }
    if (bytes.empty()) return Refused("the file is empty");
    // Computed in 64 bits so the end can pass 4 GB and be refused: base 0xFFFF0000, atIndex 0x8000
    // and a 0x10000-byte file give high 0x100007FFF.
    const std::uint64_t low = std::uint64_t{base} + atIndex;
    const std::uint64_t high = low + bytes.size() - 1;
    if (high >= (std::uint64_t{1} << 32))
        return Refused("the file runs past the 32-bit address space");
    // The window is clipped to the buffer's addresses, base through base + bufferSize - 1,
    // whatever the caller asked for.
    const std::uint64_t first = std::max<std::uint64_t>(window.first, base);
    const std::uint64_t last =
        std::min<std::uint64_t>(window.last, std::uint64_t{base} + bufferSize - 1);
    FileExtent extent;
    extent.low = static_cast<std::uint32_t>(low);
    extent.high = static_cast<std::uint32_t>(high);
    extent.bytes = bytes.size();
    // from..to is where the file and the clipped window meet: a file at 0x1000..0x1FFF and a
    // window 0x1800..0x27FF give 0x1800..0x1FFF, so inside is 0x800.
    const std::uint64_t from = std::max(low, first);
    const std::uint64_t to = std::min(high, last);
    extent.inside = to >= from ? to - from + 1 : 0;
    // The judge sees the extent before any byte is written; any non-empty reply refuses the load.
    if (window.judge)
        if (std::string why = window.judge(extent); !why.empty()) return Refused(why);
    if (extent.inside == 0) return Refused("no byte of the file lies inside the window");
    // Only the overlap is copied: to buffer index from - base, from file offset from - low.
    std::memcpy(buffer + (from - base), bytes.data() + (from - low), to - from + 1);
    result.ok = true;
    result.low = static_cast<std::uint32_t>(from - base);
    result.high = static_cast<std::uint32_t>(to - from);
    return result;
}

bool DoSaveToBinaryFile(const std::string& path, const std::uint8_t* buffer, std::size_t first,
                        std::size_t last, std::string* error) {
    // With first 0 and last SIZE_MAX the count last - first + 1 would wrap to 0, so that range is
    // refused too.
    if (last < first || last - first == SIZE_MAX) {
        if (error) *error = "the range to save is empty";
        return false;
    }
    return objfile::WriteWholeFile(
        path, std::string_view(reinterpret_cast<const char*>(buffer) + first, last - first + 1),
        error);
}

}  // namespace vexlon
