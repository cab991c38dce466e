// Fuzz target: the binary loader. The input's first four bytes choose the buffer's size and the
// index the file goes to; the rest is the file. An accepted file lies whole at its index and
// nothing else changed; a refused one changed nothing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_host.h"
#include "target/object_file.h"

namespace vexlon::fuzz {
namespace {

// Every buffer byte starts as this value, so a loader write shows up as a changed byte, unless the
// file happens to carry the same value at that spot.
constexpr std::uint8_t kFill = 0xA5;

// Writes the bytes to path. A zero size skips fwrite but still creates an empty file, and a failed
// open, short write or failed close ends the run through Require.
void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    Require(file != nullptr, "the scratch file could not be created");
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    Require(std::fclose(file) == 0 && written, "the scratch file could not be written");
}

void Check(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return;
    // The first two bytes form a little-endian 16-bit number, so the size is 1 to 4096 and never
    // zero; bytes 0x10 0x00 give 16 % 4096 + 1 = 17.
    const std::size_t bufferSize = (data[0] | data[1] << 8) % 4096 + 1;
    // The index runs from 0 to 4199 and so can lie past the buffer's end, which the loader must
    // refuse.
    const std::size_t atIndex = (data[2] | data[3] << 8) % 4200;
    const std::uint8_t* file = data + 4;
    const std::size_t fileSize = size - 4;
    // The folder is kept for the whole fuzzing run, so each input overwrites the same file.
    static test::TempDir folder;
    const std::string path = folder / "image.bin";
    WriteFile(path, file, fileSize);

    std::vector<std::uint8_t> buffer(bufferSize, kFill);
    const LoadResult r = DoOpenFile_BIN_Routine(path, buffer.data(), bufferSize, atIndex);
    // atIndex < bufferSize is tested first, so bufferSize - atIndex cannot wrap. With size 17 and
    // index 10, a 7-byte file fits and an 8-byte or empty one does not.
    const bool fits = atIndex < bufferSize && fileSize > 0 && fileSize <= bufferSize - atIndex;
    Require(r.ok == fits, "the loader took a file that does not fit, or refused one that does");
    // True when every byte in [from, to) still holds kFill.
    const auto untouched = [&](std::size_t from, std::size_t to) {
        return std::all_of(buffer.begin() + static_cast<long>(from),
                           buffer.begin() + static_cast<long>(to),
                           [](std::uint8_t b) { return b == kFill; });
    };
    if (!r.ok) {
        Require(!r.error.empty(), "a refusal without a reason");
        Require(untouched(0, bufferSize), "a refused file wrote into the buffer");
        return;
    }
    // low must be the index, while high must be fileSize - 1, not atIndex + fileSize - 1.
    Require(r.low == atIndex && r.high == fileSize - 1, "the reported range is not the file's");
    Require(std::equal(file, file + fileSize, buffer.begin() + static_cast<long>(atIndex)),
            "the file's bytes are not where they belong");
    // The two ranges together cover every byte around the file's place.
    Require(untouched(0, atIndex) && untouched(atIndex + fileSize, bufferSize),
            "bytes outside the file's place changed");
}

}  // namespace
}  // namespace vexlon::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vexlon::fuzz::Check(data, size);
    return 0;
}
