// What the Intel HEX and S-record fuzz targets share: a text is loaded at a few base addresses;
// a refused text must leave the buffer untouched, an accepted one must save (in both formats)
// and load back to the very same buffer. Loaded through a window, only the window's bytes change.
#pragma once

#include <cstdint>
#include <string_view>

#include "target/object_file.h"

namespace vexlon::fuzz {

using Parser = LoadResult (*)(std::string_view text, std::uint32_t base, std::uint8_t* buffer,
                              std::size_t bufferSize, const LoadWindow* window);

void CheckRoundTrip(std::string_view text, Parser parse);

}  // namespace vexlon::fuzz
