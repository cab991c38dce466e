// Raw binary files: the file's bytes go to buffer[atIndex ..]. The whole file must fit; nothing
// is cut off.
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
    if (atIndex >= bufferSize)
        return Refused(
            Format("placement index 0x%zX lies beyond the 0x%zX-byte buffer", atIndex, bufferSize));
    const std::size_t room = bufferSize - atIndex;
    // Read into memory first: a file that fails half-way must not leave half its bytes behind.
    std::string bytes;
    LoadResult result;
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
    if (bytes.empty()) return Refused("the file is empty");
    std::memcpy(buffer + atIndex, bytes.data(), bytes.size());
    result.ok = true;
    result.low = static_cast<std::uint32_t>(atIndex);
    result.high = static_cast<std::uint32_t>(bytes.size() - 1);
    return result;
}

bool DoSaveToBinaryFile(const std::string& path, const std::uint8_t* buffer, std::size_t first,
                        std::size_t last, std::string* error) {
    if (last < first || last - first == SIZE_MAX) {
        if (error) *error = "the range to save is empty";
        return false;
    }
    return objfile::WriteWholeFile(
        path, std::string_view(reinterpret_cast<const char*>(buffer) + first, last - first + 1),
        error);
}

}  // namespace vexlon
