/*
 * Loads a fuzzed text into a 0xFF-filled buffer with a given parser, at each of three base
 * addresses, and checks the result against what the parser wrote. A refused text must carry a
 * reason and leave the buffer untouched. An accepted one must report a range inside the buffer.
 * That range is then saved once with each saver, read back from disk, and parsed again into the
 * second buffer, which must equal the first byte for byte. Each base also gets a windowed load
 * into the second buffer. Buffer refills on every call, so a buffer must be fetched before the
 * parse that fills it.
 */
#include "objfile_round_trip.h"

#include <cstring>
#include <string>
#include <vector>

#include "fuzz_host.h"
#include "target/objfile_io.h"

namespace vexlon::fuzz {
namespace {

// Holds 128 KiB. CheckWindow's window runs from a quarter in to three quarters in, so base
// 0x08000000 gives 0x08008000 to 0x08017FFF.
constexpr std::size_t kBufferSize = 0x20000;
// Every buffer is reset to this byte before a load, and writes are detected as bytes that differ
// from it.
constexpr std::uint8_t kFill = 0xFF;
// Low addresses (16- and 24-bit records), a typical flash base, and the top of the address
// space, where the last address is 0xFFFFFFFF.
constexpr std::uint32_t kBases[] = {0x00000000, 0x08000000, 0xFFFE0000};

using Saver = bool (*)(const std::string& path, const std::uint8_t* buffer, std::uint32_t base,
                       std::uint32_t first, std::uint32_t last, std::string* error);

// The buffers live as long as the process: under AddressSanitizer a new one of this size per
// input costs more than the parsing.
std::vector<std::uint8_t>& Buffer(int which) {
    // Index 0 holds the first load and index 1 the reload or windowed load, so both can be
    // compared without copying.
    static std::vector<std::uint8_t> buffers[2] = {std::vector<std::uint8_t>(kBufferSize),
                                                   std::vector<std::uint8_t>(kBufferSize)};
    // Refilled on every call, so a reference taken earlier sees the reset too.
    std::memset(buffers[which].data(), kFill, kBufferSize);
    return buffers[which];
}

// True only when all kBufferSize bytes still equal the fill. The reference vector is built once.
bool Untouched(const std::vector<std::uint8_t>& buffer) {
    static const std::vector<std::uint8_t> fill(kBufferSize, kFill);
    return std::memcmp(buffer.data(), fill.data(), kBufferSize) == 0;
}

// Saves the loaded range with the saver and loads the file back with the parser.
void SaveAndReload(const std::vector<std::uint8_t>& loaded, const LoadResult& first,
                   std::uint32_t base, Saver save, Parser parse) {
    // One folder serves the whole process, and each call overwrites the same file in it.
    static test::TempDir folder;
    const std::string path = folder / "image.txt";
    std::string error;
    // The saver gets the whole buffer plus the inclusive range low to high that the first load
    // reported.
    Require(save(path, loaded.data(), base, first.low, first.high, &error),
            "a loaded range could not be saved");
    std::string text;
    Require(objfile::ReadWholeFile(path, objfile::kMaxTextFileSize, &text, &error) ==
                objfile::ReadStatus::kOk,
            "a saved file could not be read");
    std::vector<std::uint8_t>& again = Buffer(1);
    // Passing the same base keeps buffer offsets identical to the first load.
    const LoadResult second = parse(text, base, again.data(), again.size(), nullptr);
    Require(second.ok, "a saved file was refused");
    Require(second.warning.empty(), "a saved file lacks its end record");
    Require(second.low == first.low && second.high == first.high, "the range changed");
    // The whole buffers are compared, fill included, so a byte written outside the range by either
    // side also fails.
    Require(again == loaded, "the bytes changed on the way through a file");
}

// Through a window in the middle of the buffer: the judge sees counts that add up, and nothing
// outside the window changes.
void CheckWindow(std::string_view text, std::uint32_t base, Parser parse) {
    const std::uint32_t first = base + kBufferSize / 4;
    const std::uint32_t last = first + kBufferSize / 2 - 1;
    FileExtent seen;
    bool judged = false;
    // The judge only records what it is told and always answers with an empty string.
    const LoadWindow window{first, last, [&](const FileExtent& e) {
                                seen = e;
                                judged = true;
                                return std::string();
                            }};
    std::vector<std::uint8_t>& buffer = Buffer(1);
    const LoadResult result = parse(text, base, buffer.data(), buffer.size(), &window);
    // Checked only if the parser called the judge. The span is computed in 64 bits, so low 0 and
    // high 0xFFFFFFFF give 2^32 without wrapping.
    if (judged)
        Require(seen.inside <= seen.bytes && seen.low <= seen.high &&
                    seen.bytes <= std::uint64_t{seen.high} - seen.low + 1,
                "the judge was told counts that do not add up");
    // For any base these are offsets 0x8000 and 0x18000, and bytes outside that span must still be
    // fill.
    const std::size_t from = first - base;
    const std::size_t to = last - base + 1;
    static const std::vector<std::uint8_t> fill(kBufferSize, kFill);
    Require(std::memcmp(buffer.data(), fill.data(), from) == 0 &&
                std::memcmp(buffer.data() + to, fill.data(), kBufferSize - to) == 0,
            "a load through a window wrote outside it");
    if (result.ok)
        Require(first <= result.low && result.low <= result.high && result.high <= last,
                "the placed range lies outside the window");
}

}  // namespace

void CheckRoundTrip(std::string_view text, Parser parse) {
    for (const std::uint32_t base : kBases) {
        std::vector<std::uint8_t>& buffer = Buffer(0);
        // CheckWindow touches only buffer 1, so buffer 0 still holds this result afterwards.
        const LoadResult result = parse(text, base, buffer.data(), buffer.size(), nullptr);
        CheckWindow(text, base, parse);
        if (!result.ok) {
            Require(!result.error.empty(), "a refusal without a reason");
            Require(Untouched(buffer), "a refused file wrote into the buffer");
            continue;
        }
        Require(result.error.empty(), "an accepted file with an error");
        // With base 0xFFFE0000 and high 0xFFFFFFFF, high - base is 0x1FFFF, the last index, which
        // passes.
        Require(base <= result.low && result.low <= result.high && result.high - base < kBufferSize,
                "the reported range lies outside the buffer");
        SaveAndReload(buffer, result, base, SavInOffstBinaryToHexFileRT, ParseIntelHex);
        SaveAndReload(buffer, result, base, SaveInOffstBinaryToMotFileRT, ParseSRecord);
    }
}

}  // namespace vexlon::fuzz
