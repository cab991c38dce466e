// Whole-file reads and writes for the image-file library. A file is read into memory once, and
// never beyond a limit, so a huge or endless file costs bounded memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "target/object_file.h"

namespace vexlon::objfile {

// The largest HEX or S-record file read: far above any image a 4-MB buffer can hold.
inline constexpr std::size_t kMaxTextFileSize = std::size_t{64} << 20;
inline constexpr char kTextTooLarge[] =
    "the file is larger than 64 MB, too large for an image file";

enum class ReadStatus { kOk, kCannotOpen, kReadError, kTooLarge };

// Reads the whole file into contents when it is at most limit bytes long. error says why
// otherwise (kCannotOpen and kReadError only; kTooLarge is the caller's to word).
ReadStatus ReadWholeFile(const std::string& path, std::size_t limit, std::string* contents,
                         std::string* error);

// Reads a HEX or S-record file (at most kMaxTextFileSize bytes) and hands its text to parse.
LoadResult LoadTextFile(const std::string& path,
                        const std::function<LoadResult(std::string_view)>& parse);

// Replaces the file with bytes; false with a reason in error (when given) otherwise. A file
// that could not be written completely leaves the old one as it was.
bool WriteWholeFile(const std::string& path, std::string_view bytes, std::string* error);

}  // namespace vexlon::objfile
