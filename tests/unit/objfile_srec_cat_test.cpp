// The loaders and savers against srec_cat, an independent implementation of the formats: files
// srec_cat writes from random data load to the bytes srec_cat itself reads from them, and files
// the savers write read back in srec_cat to the saved bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/format.h"
#include "objfile_test_support.h"
#include "target/object_file.h"

namespace vexlon {
namespace {

using test::RunSrecCat;

// Every buffer byte before loading, and srec_cat's -fill for gaps, so gaps compare equal on both
// sides.
constexpr std::uint8_t kUntouched = 0xA5;

// A block of random bytes that srec_cat places at address.
struct Piece {
    std::uint32_t address;
    std::size_t size;
};

// One generated file: its format and srec_cat options, and the buffer the loader gets, bufferSize
// bytes from base.
struct LoadCase {
    const char* name;
    bool hex;
    const char* outputOptions;  // srec_cat's options for the file it writes
    std::uint32_t base;
    std::size_t bufferSize;
    std::vector<Piece> pieces;  // disjoint, each inside the buffer
};

void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

// Wraps a path in single quotes for the shell command srec_cat runs in.
std::string Quoted(const std::string& path) {
    return "'" + path + "'";
}

// Formats a number as srec_cat reads it, for example 0x8000000.
std::string HexArg(std::uint64_t value) {
    return Format("0x%llX", static_cast<unsigned long long>(value));
}

class LoadsWhatSrecCatWrites : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadsWhatSrecCatWrites, SameBytesAndRange) {
    if (!test::HaveSrecCat()) GTEST_SKIP() << "srec_cat cannot be run here";
    const LoadCase& c = GetParam();
    test::TempDir dir;
    const std::string format = c.hex ? "-intel" : "-motorola";
    const std::string file = dir / (c.hex ? "image.hex" : "image.s19");
    std::string inputs;
    // Each piece gets its own seed, 1, 2, ..., so pieces differ and every run repeats the same
    // bytes.
    std::uint32_t seed = 1;
    for (const Piece& p : c.pieces) {
        const std::string bin = dir / ("piece" + std::to_string(seed) + ".bin");
        test::WriteFile(bin, test::RandomBytes(p.size, seed++));
        inputs += Quoted(bin) + " -binary -offset " + HexArg(p.address) + " ";
    }
    // srec_cat merges the binary pieces, each moved to its address by -offset, into one file in
    // the chosen format.
    ASSERT_EQ(RunSrecCat(dir, inputs + "-o " + Quoted(file) + " " + format + " " + c.outputOptions),
              "");
    // srec_cat's own reading of the file, the gaps filled as our buffer starts out.
    const std::string expected = dir / "expected.bin";
    // srec_cat reads its own file back, fills [base, base + bufferSize) with kUntouched where
    // nothing was written and shifts by -base, so byte 0 of expected.bin is the byte at base, as
    // in the loader's buffer.
    ASSERT_EQ(
        RunSrecCat(dir, Quoted(file) + " " + format + " -fill " + HexArg(kUntouched) + " " +
                            HexArg(c.base) + " " + HexArg(c.base + c.bufferSize) + " -offset -" +
                            HexArg(c.base) + " -o " + Quoted(expected) + " -binary"),
        "");

    std::vector<std::uint8_t> buffer(c.bufferSize, kUntouched);
    const LoadResult r = c.hex
                             ? DoOpenFile_HEX32_Routine(file, c.base, buffer.data(), buffer.size())
                             : DoOpenFile_SXx_Routine(file, c.base, buffer.data(), buffer.size());
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(buffer == test::ReadBinary(expected));
    // low is the lowest piece address, high the last byte of the piece ending highest: for
    // HexLinear 0x0803FF00 + 0x100 - 1 = 0x0803FFFF, the buffer's last byte.
    const auto low = std::min_element(c.pieces.begin(), c.pieces.end(),
                                      [](auto& a, auto& b) { return a.address < b.address; });
    std::uint32_t high = 0;
    for (const Piece& p : c.pieces)
        high = std::max(high, static_cast<std::uint32_t>(p.address + p.size - 1));
    EXPECT_EQ(r.low, low->address);
    EXPECT_EQ(r.high, high);
}

// HexLongRecords' 70000 bytes from 0x10 cross 0x10000; SrecS2's pieces end at 0x22344 and 0x30FFF
// inside 0x10000..0x3FFFF; SrecS3's last piece ends at 0x083FFFFF, the buffer's last byte.
INSTANTIATE_TEST_SUITE_P(
    Files, LoadsWhatSrecCatWrites,
    ::testing::Values(
        // Flash at 0x08000000: 04 records, data across 64-KB boundaries, gaps, the last byte of
        // the buffer.
        LoadCase{
            "HexLinear",
            true,
            "",
            0x08000000,
            0x40000,
            {{0x08000000, 5000}, {0x0800FFF3, 0x123}, {0x08020001, 0x10000}, {0x0803FF00, 0x100}}},
        LoadCase{"HexLongRecords",
                 true,
                 "-Output_Block_Size 255",
                 0,
                 0x30000,
                 {{0x10, 70000}, {0x20000, 777}}},
        // 02 segment records.
        LoadCase{"HexSegmented",
                 true,
                 "-address-length=3 -Output_Block_Size 16",
                 0,
                 0x40000,
                 {{0x100, 0x20000}, {0x30005, 999}}},
        LoadCase{"SrecS1", false, "-address-length=2", 0, 0x10000, {{0, 3000}, {0xF000, 0x1000}}},
        LoadCase{"SrecS2",
                 false,
                 "-address-length=3 -Output_Block_Size 64 -execution-start-address=0x100",
                 0x10000,
                 0x30000,
                 {{0x10000, 0x12345}, {0x30000, 4096}}},
        LoadCase{"SrecS3",
                 false,
                 "-address-length=4 -Output_Block_Size 250",
                 0x08000000,
                 0x400000,
                 {{0x08000000, 0x20000}, {0x08180001, 0x8000}, {0x083FFFF0, 16}}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(SrecCatFiles, ACountRecordAtTheEndMakesTheFileComplete) {
    if (!test::HaveSrecCat()) GTEST_SKIP() << "srec_cat cannot be run here";
    // srec_cat writes no S9 when it has no start address to give, but an S5 count record.
    test::TempDir dir;
    const std::string bin = dir / "data.bin";
    const std::string file = dir / "data.s19";
    test::WriteFile(bin, test::RandomBytes(100, 7));
    ASSERT_EQ(RunSrecCat(dir, Quoted(bin) + " -binary -o " + Quoted(file) + " -motorola"), "");
    std::vector<std::uint8_t> buffer(256);
    const LoadResult r = DoOpenFile_SXx_Routine(file, 0, buffer.data(), buffer.size());
    ASSERT_TRUE(r.ok) << r.error;
    // A file ending in its S5 count record is complete, so no warning.
    EXPECT_EQ(r.warning, "");
}

// A segment record's data wrap within their 64 KB, as srec_cat reads them.
TEST(SrecCatFiles, SegmentOffsetWrapsWithin64K) {
    if (!test::HaveSrecCat()) GTEST_SKIP() << "srec_cat cannot be run here";
    test::TempDir dir;
    // The 02 record sets segment base 0x10000 and the 16 data bytes start at offset 0xFFF8: the
    // first 8 land at 0xFFF8..0xFFFF and the rest wrap to offsets 0..7, so buffer[0] holds the
    // ninth byte and buffer[0xFFFF] the eighth.
    const std::string text =
        ":020000021000EC\n"
        ":10FFF800000102030405060708090A0B0C0D0E0F81\n"
        ":00000001FF\n";
    const std::string file = dir / "wrap.hex";
    test::WriteFile(file, text);
    const std::string expected = dir / "expected.bin";
    // srec_cat's own reading, filled and shifted like the buffer, is the reference.
    ASSERT_EQ(
        RunSrecCat(dir, Quoted(file) + " -intel -fill 0xA5 0x10000 0x20000 -offset -0x10000 -o " +
                            Quoted(expected) + " -binary"),
        "");
    std::vector<std::uint8_t> buffer(0x10000, kUntouched);
    const LoadResult r = ParseIntelHex(text, 0x10000, buffer.data(), buffer.size());
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(buffer == test::ReadBinary(expected));
    EXPECT_EQ(buffer[0], 0x08);
    EXPECT_EQ(buffer[0xFFFF], 0x07);
    EXPECT_EQ(r.low, 0x10000u);
    EXPECT_EQ(r.high, 0x1FFFFu);
}

// Saves image bytes first..last inclusive, where base is the address of image[0]; dataRecord and
// endRecord are the S-record types the range's address width calls for.
struct SaveCase {
    const char* name;
    std::uint32_t base;
    std::uint32_t first;
    std::uint32_t last;
    const char* dataRecord;  // the S-record type the range needs
    const char* endRecord;
};

void PrintTo(const SaveCase& c, std::ostream* os) {
    *os << c.name;
}

class SavesWhatSrecCatReads : public ::testing::TestWithParam<SaveCase> {};

TEST_P(SavesWhatSrecCatReads, SameBytesBothWays) {
    if (!test::HaveSrecCat()) GTEST_SKIP() << "srec_cat cannot be run here";
    const SaveCase& c = GetParam();
    test::TempDir dir;
    // Computed in std::size_t so the + 1 cannot wrap a 32-bit value; TopOfAddressSpace gives
    // 0xFFFFFFFF - 0xFFFEFFF9 + 1 = 0x10007 bytes.
    const std::size_t size = std::size_t{c.last} - c.first + 1;
    // The image starts at base, so the save starts index bytes into it (0x13 for Small), and saved
    // is what the file must hold.
    const std::size_t index = c.first - c.base;
    const auto image = test::RandomBytes(index + size, c.first);
    const std::vector<std::uint8_t> saved(image.begin() + static_cast<std::ptrdiff_t>(index),
                                          image.end());
    for (const bool hex : {true, false}) {
        SCOPED_TRACE(hex ? "Intel HEX" : "S-record");
        const std::string file = dir / (hex ? "out.hex" : "out.s19");
        std::string error;
        ASSERT_TRUE(
            hex ? SavInOffstBinaryToHexFileRT(file, image.data(), c.base, c.first, c.last, &error)
                : SaveInOffstBinaryToMotFileRT(file, image.data(), c.base, c.first, c.last, &error))
            << error;
        const std::string back = dir / "back.bin";
        // -offset -first makes back.bin start at the first saved address.
        ASSERT_EQ(RunSrecCat(dir, Quoted(file) + (hex ? " -intel" : " -motorola") + " -offset -" +
                                      HexArg(c.first) + " -o " + Quoted(back) + " -binary"),
                  "");
        EXPECT_TRUE(test::ReadBinary(back) == saved);
        // And our own loader takes it back without a warning.
        std::vector<std::uint8_t> buffer(size);
        const LoadResult r =
            hex ? DoOpenFile_HEX32_Routine(file, c.first, buffer.data(), buffer.size())
                : DoOpenFile_SXx_Routine(file, c.first, buffer.data(), buffer.size());
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.warning, "");
        EXPECT_TRUE(buffer == saved);
        EXPECT_EQ(r.low, c.first);
        EXPECT_EQ(r.high, c.last);
        if (!hex) {
            const std::string text = test::ReadFileBytes(file);
            // The saver ends lines with CR LF; the two characters after the first line end are the
            // type of the record on the second line.
            EXPECT_EQ(text.substr(text.find("\r\n") + 2, 2), c.dataRecord);
            // Searching back from size - 3 skips the final CR LF, finds the end of the
            // next-to-last line, and so reads the last record's type.
            EXPECT_EQ(text.substr(text.rfind("\r\n", text.size() - 3) + 2, 2), c.endRecord);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, SavesWhatSrecCatReads,
    ::testing::Values(SaveCase{"Small", 0, 0x13, 0xFFFF, "S1", "S9"},
                      SaveCase{"Across64K", 0x8000, 0xFFF3, 0x10024, "S2", "S8"},
                      // More than 65535 records: an S6 count.
                      SaveCase{"FlashImage", 0x08000000, 0x08000000, 0x0810FFFF, "S3", "S7"},
                      // The top of the address space: no wrap past 0xFFFFFFFF.
                      SaveCase{"TopOfAddressSpace", 0xFFFE0000, 0xFFFEFFF9, 0xFFFFFFFF, "S3",
                               "S7"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace vexlon
