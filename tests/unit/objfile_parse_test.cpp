// The HEX and S-record parsers on hand-made text: the accepted variants of the formats, and a
// catalogue of malformed files, each refused with its reason and line and the buffer untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "objfile_records.h"
#include "objfile_test_support.h"
#include "target/object_file.h"

namespace vexlon {
namespace {

using test::HexRecord;
using test::SRecord;

// Address of buffer[0] in every parse here, so a record at 0x1FF writes buffer[0xFF] and one at
// 0x200 is the first address past the end.
constexpr std::uint32_t kBase = 0x100;
constexpr std::size_t kSize = 0x100;  // the buffer holds addresses 0x100..0x1FF

// Fills the buffer with i * 7 + 3 taken mod 256, so every byte has a known value: buffer[0] is 3
// and buffer[0xFF] is 0xFC. A fresh call is the reference for "untouched", and a write of 0xCD at
// 0x1FF shows because 0xFC differs from it.
std::vector<std::uint8_t> Pattern() {
    std::vector<std::uint8_t> buffer(kSize);
    for (std::size_t i = 0; i < kSize; ++i)
        buffer[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return buffer;
}

// Picks the HEX or S-record parser with the same base and buffer, so the catalogue can hold both
// formats in one list.
LoadResult Parse(bool hex, std::string_view text, std::vector<std::uint8_t>& buffer) {
    return hex ? ParseIntelHex(text, kBase, buffer.data(), buffer.size())
               : ParseSRecord(text, kBase, buffer.data(), buffer.size());
}

// Every HEX form variant gives the same image: LF, CR LF, mixed line ends, no final line end,
// lower-case digits, trailing blanks, blank lines, a 255-byte record, and an overlap that
// repeats the same bytes.
TEST(ObjectFileText, HexVariantsGiveTheSameImage) {
    // 255 is the most a HEX byte count can state; ~i truncated gives 0xFF, 0xFE, ... so a byte
    // placed one off shows.
    std::vector<std::uint8_t> long255(255);
    for (std::size_t i = 0; i < long255.size(); ++i)
        long255[i] = static_cast<std::uint8_t>(~i);
    // Record order: an 04 setting the upper address to 0, the long record covering 0x100..0x1FE,
    // one byte at 0x1FF, two bytes at 0x110 repeating what the long record put there (an overlap
    // that must pass), an 05 start address, then the 01 end.
    const std::string lf = HexRecord(0x04, 0, {0x00, 0x00}) + HexRecord(0x00, 0x100, long255) +
                           HexRecord(0x00, 0x1FF, {0xCD}) +
                           HexRecord(0x00, 0x110, {long255[0x10], long255[0x11]}) +
                           HexRecord(0x05, 0, {0, 0, 1, 0}) + HexRecord(0x01, 0, {});
    std::string crlf;
    std::string mixed;
    // Counts line ends for the mixed variant; because && short-circuits, n only advances on '\n',
    // so the first line end stays LF, the second becomes CR LF, and so on.
    int n = 0;
    for (char c : lf) {
        crlf += c == '\n' ? "\r\n" : std::string(1, c);
        mixed += c == '\n' && n++ % 2 ? "\r\n" : std::string(1, c);
    }
    std::string lower = lf;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return static_cast<char>(std::tolower(c)); });
    // Trailing blanks go before the first line end, and two empty lines go before the first
    // record.
    std::string blanks = lf;
    blanks.insert(blanks.find('\n'), " \t");
    blanks.insert(0, "\n\n");
    // Drops only the last '\n', leaving the end record unterminated.
    const std::string noFinal = lf.substr(0, lf.size() - 1);

    // Expected image: long255 at indices 0..254 and 0xCD at 0xFF; nothing of Pattern() remains,
    // since 0x100..0x1FF is fully covered.
    auto expected = Pattern();
    std::copy(long255.begin(), long255.end(), expected.begin());
    expected[0xFF] = 0xCD;
    for (const std::string& text : {lf, crlf, mixed, lower, blanks, noFinal}) {
        SCOPED_TRACE(text);
        auto buffer = Pattern();
        const LoadResult r = ParseIntelHex(text, kBase, buffer.data(), buffer.size());
        ASSERT_TRUE(r.ok) << r.error;
        // Every variant keeps its end record, so none may warn.
        EXPECT_EQ(r.warning, "");
        EXPECT_EQ(buffer, expected);
        // low and high span the bytes written, 0x100 to 0x1FF, not the 04 record's base.
        EXPECT_EQ(r.low, 0x100u);
        EXPECT_EQ(r.high, 0x1FFu);
    }
}

// A file without its end record may have been cut at a line's end: the parser reads it, warns,
// and tells its caller. An S-record file that ends in its count record is complete.
TEST(ObjectFileText, MissingEndRecordIsReadWithAWarning) {
    // complete and lastLine are what the window's judge should receive in its FileExtent; trailing
    // empty lines do not move lastLine, as the first case's 1 shows.
    struct Case {
        const char* what;
        bool hex;
        std::string text;
        bool complete;
        std::size_t lastLine;
    } cases[] = {
        {"HEX without 01", true, HexRecord(0, 0x120, {1, 2}) + "\n\n", false, 1},
        {"S-record ending in S5", false, SRecord(1, 0x130, 2, {3, 4}) + SRecord(5, 1, 2, {}), true,
         2},
        {"S-record with data after S5", false,
         SRecord(1, 0x130, 2, {3, 4}) + SRecord(5, 1, 2, {}) + SRecord(1, 0x140, 2, {5}), false, 3},
        {"S-record without S5 or S9", false, SRecord(1, 0x130, 2, {3, 4}), false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto buffer = Pattern();
        FileExtent seen;
        // The window covers the whole buffer, 0x100..0x1FF, and the judge returns an empty string,
        // which lets loading go on; it only records the extent it was shown.
        LoadWindow window{kBase, kBase + kSize - 1, [&seen](const FileExtent& e) {
                              seen = e;
                              return std::string();
                          }};
        const LoadResult r = c.hex ? ParseIntelHex(c.text, kBase, buffer.data(), kSize, &window)
                                   : ParseSRecord(c.text, kBase, buffer.data(), kSize, &window);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(seen.complete, c.complete);
        EXPECT_EQ(seen.lastLine, c.lastLine);
        // A warning appears exactly when the file is not complete, whether its end record is
        // missing or data follow it.
        EXPECT_EQ(r.warning.empty(), c.complete) << r.warning;
    }
}

// With a window, only the bytes inside it are placed and the judge sees them counted first,
// each address once however the records overlap; a refusal leaves the buffer untouched.
TEST(ObjectFileText, AWindowPlacesOnlyWhatLiesInsideIt) {
    // The first record covers 0xF8..0x103, the second repeats its bytes 9..12 at 0x100..0x103, the
    // third covers 0x1FE..0x201. Distinct addresses: 12 + 4 = 16; inside 0x100..0x1FF: 4 at
    // 0x100..0x103 and 2 at 0x1FE..0x1FF, so 6; extent 0xF8..0x201.
    const std::string text = HexRecord(0, 0x0F8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}) +
                             HexRecord(0, 0x100, {9, 10, 11, 12}) +
                             HexRecord(0, 0x1FE, {20, 21, 22, 23}) + HexRecord(1, 0, {});
    FileExtent seen;
    std::string answer;
    // A non-empty answer from the judge becomes the parse error, as "no" shows below; an empty
    // answer lets the bytes be placed.
    LoadWindow window{0x100, 0x1FF, [&](const FileExtent& e) {
                          seen = e;
                          return answer;
                      }};
    auto buffer = Pattern();
    answer = "no";
    const LoadResult refused = ParseIntelHex(text, kBase, buffer.data(), kSize, &window);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, "no");
    // The judge is asked before any byte is placed, so a refusal leaves the buffer as it was.
    EXPECT_EQ(buffer, Pattern());
    EXPECT_EQ(seen.bytes, 16u);
    EXPECT_EQ(seen.inside, 6u);
    EXPECT_EQ(seen.low, 0x0F8u);
    EXPECT_EQ(seen.high, 0x201u);

    // The second parse reuses the same buffer, still equal to Pattern() because the refusal wrote
    // nothing.
    answer.clear();
    const LoadResult placed = ParseIntelHex(text, kBase, buffer.data(), kSize, &window);
    ASSERT_TRUE(placed.ok) << placed.error;
    // Only 0x100..0x103 and 0x1FE..0x1FF change; bytes at 0xF8..0xFF and 0x200..0x201 are dropped,
    // and low and high now span only what was placed.
    auto expected = Pattern();
    for (int i = 0; i < 4; ++i)
        expected[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(9 + i);
    expected[0xFE] = 20;
    expected[0xFF] = 21;
    EXPECT_EQ(buffer, expected);
    EXPECT_EQ(placed.low, 0x100u);
    EXPECT_EQ(placed.high, 0x1FFu);
}

// The three address widths place the same bytes, each with its own end record.
TEST(ObjectFileText, SRecordAddressWidthsGiveTheSameImage) {
    // The S0 header's byte is not data: expected changes only at 0x110, 0x111 and 0x1FF.
    auto expected = Pattern();
    expected[0x10] = 0xA1;
    expected[0x11] = 0xB2;
    expected[0xFF] = 0xC3;
    for (unsigned width : {2u, 3u, 4u}) {
        SCOPED_TRACE(width);
        // The data type is width - 1 (S1, S2, S3) and the end type 11 - width (S9, S8, S7); the S0
        // header keeps 2 address bytes in every case.
        const std::string text =
            SRecord(0, 0, 2, {'x'}) + SRecord(width - 1, 0x110, width, {0xA1, 0xB2}) +
            SRecord(width - 1, 0x1FF, width, {0xC3}) + SRecord(11 - width, 0, width, {});
        auto buffer = Pattern();
        const LoadResult r = ParseSRecord(text, kBase, buffer.data(), buffer.size());
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.warning, "");
        EXPECT_EQ(buffer, expected);
        EXPECT_EQ(r.low, 0x110u);
        EXPECT_EQ(r.high, 0x1FFu);
    }
}

// Data that pass a 64-KB boundary: after an 02 record the offset wraps to the start of the
// segment, after an 04 record the address runs on (here past the buffer's end).
TEST(ObjectFileText, SegmentOffsetWrapsLinearAddressRunsOn) {
    const std::vector<std::uint8_t> data{1, 2, 3, 4};
    const std::string eof = HexRecord(0x01, 0, {});
    // 64 KB from 0x10000, filled with 0xEE so bytes not written show.
    std::vector<std::uint8_t> buffer(0x10000, 0xEE);
    // An 02 record of 0x1000 sets the segment base 0x1000 * 16 = 0x10000; data at offset 0xFFFE
    // fill 0xFFFE and 0xFFFF, then the offset wraps to 0 and 1, that is buffer[0] and buffer[1].
    LoadResult r =
        ParseIntelHex(HexRecord(0x02, 0, {0x10, 0x00}) + HexRecord(0x00, 0xFFFE, data) + eof,
                      0x10000, buffer.data(), buffer.size());
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(buffer[0xFFFE], 1);
    EXPECT_EQ(buffer[0xFFFF], 2);
    EXPECT_EQ(buffer[0], 3);
    EXPECT_EQ(buffer[1], 4);
    EXPECT_EQ(buffer[2], 0xEE);
    // low and high span the addresses written, 0x10000 to 0x1FFFF, although the last bytes written
    // are the lowest.
    EXPECT_EQ(r.low, 0x10000u);
    EXPECT_EQ(r.high, 0x1FFFFu);

    // Kept to show that the refused parse writes nothing.
    const std::vector<std::uint8_t> before = buffer;
    r = ParseIntelHex(HexRecord(0x04, 0, {0x00, 0x01}) + HexRecord(0x00, 0xFFFE, data) + eof,
                      0x10000, buffer.data(), buffer.size());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error,
              "line 2: data at 0x0001FFFE..0x00020001 lie beyond the end of the buffer (0x10000 "
              "bytes from 0x00010000)");
    EXPECT_EQ(buffer, before);
}

// One malformed file with its format, the expected error fragment and line; each case is run
// through Parse.
struct Malformed {
    const char* name;
    bool hex;
    std::string text;
    const char* reason;  // a part of the message
    int line;            // the line the message names; 0 for none
};

// gtest calls this to print a parameter, so a failure names the case instead of dumping the
// struct.
void PrintTo(const Malformed& c, std::ostream* os) {
    *os << c.name;
}

std::vector<Malformed> Catalogue() {
    const std::string good = HexRecord(0x00, 0x100, {1, 2, 3, 4});  // line 1 of most cases
    const std::string eof = HexRecord(0x01, 0, {});
    const std::string s1 = SRecord(1, 0x100, 2, {1, 2, 3, 4});
    const std::string s9 = SRecord(9, 0, 2, {});
    return {
        {"HexChecksumOffByOne", true, good + HexRecord(0, 0x110, {5}, 1) + eof, "checksum is 0x",
         2},
        {"HexNonHexCharacter", true, good + ":0100G0000500\n", "non-hex character 'G' in column 6",
         2},
        {"HexOddDigits", true, good + ":01011000050\n" + eof, "odd number of hex digits", 2},
        {"HexCountLargerThanDigits", true, good + ":0201100005E8\n", "record cut short", 2},
        {"HexCountSmallerThanDigits", true, good + ":0001100005EA\n", "digits after the checksum",
         2},
        {"HexDigitsAfterChecksum", true,
         good + ":01011000"
                "05E9"
                "00\n",
         "digits after the checksum", 2},
        {"HexType06", true, good + HexRecord(0x06, 0, {}) + eof, "unknown record type 06", 2},
        {"HexTypeFF", true, good + HexRecord(0xFF, 0, {}) + eof, "unknown record type FF", 2},
        {"HexSegmentRecordLength", true, good + HexRecord(0x02, 0, {0, 0, 0}) + eof,
         "(type 02) must hold 2 bytes, not 3", 2},
        {"HexLinearRecordLength", true, good + HexRecord(0x04, 0, {0}) + eof,
         "(type 04) must hold 2 bytes, not 1", 2},
        {"HexEofWithData", true, good + HexRecord(0x01, 0, {0}), "end-of-file record carries data",
         2},
        {"HexRecordAfterEof", true, good + eof + good, "record after the end-of-file record", 3},
        {"HexNoColon", true, good + "0100000001FE\n", "does not start with ':'", 2},
        {"HexAtBufferEnd", true, good + HexRecord(0, 0x200, {9}) + eof, "beyond the end", 2},
        {"HexStraddlesBufferEnd", true, good + HexRecord(0, 0x1FE, {9, 9, 9}) + eof,
         "beyond the end", 2},
        {"HexBelowBase", true, good + HexRecord(0, 0xFF, {9}) + eof, "below the base address", 2},
        {"HexPastFourGigabytes", true,
         good + HexRecord(0x04, 0, {0xFF, 0xFF}) + HexRecord(0, 0xFFFE, {1, 2, 3}) + eof,
         "past the 32-bit address space", 3},
        {"HexOverlapWithOtherBytes", true, good + HexRecord(0, 0x102, {3, 5}) + eof,
         "different bytes (0x04 on line 1, 0x05 on line 2)", 2},
        {"HexEmpty", true, "", "the file is empty", 0},
        {"HexNoDataRecords", true, HexRecord(0x04, 0, {0, 0}) + eof, "no data records", 0},
        {"HexLineCutInTheMiddle", true, good + ":1001200001020304", "record cut short", 2},
        {"HexHugeLine", true, good + ":" + std::string(1 << 20, '0'), "longer than any record", 2},
        {"SrecChecksumOffByOne", false, s1 + SRecord(1, 0x110, 2, {5}, -1) + s9, "checksum is 0x",
         2},
        {"SrecNonHex", false, s1 + "S1040110x5E5\n", "non-hex character 'x'", 2},
        {"SrecCountBelowAddressWidth", false, s1 + "S10201FC\n" + s9,
         "byte count 2 is below the 2 address bytes", 2},
        {"SrecS3CountBelowAddressWidth", false, s1 + "S3040000010FB\n", "odd number", 2},
        {"SrecS2CountBelowAddressWidth", false, s1 + "S2030001FB\n" + s9,
         "byte count 3 is below the 3 address bytes", 2},
        {"SrecS3CountCoversOnlyTheAddress", false, s1 + "S304000001FA\n",
         "byte count 4 is below the 4 address bytes", 2},
        {"SrecWrongS5Count", false, s1 + s1 + SRecord(5, 3, 2, {}) + s9,
         "count record says 3 data records, the file has 2", 3},
        {"SrecWrongS6Count", false, s1 + SRecord(6, 0, 3, {}) + s9,
         "count record says 0 data records, the file has 1", 2},
        {"SrecDataAfterEnd", false, s1 + s9 + SRecord(1, 0x110, 2, {5}),
         "record after the end record of line 2", 3},
        {"SrecDataAfterS8", false, s1 + SRecord(8, 0, 3, {}) + SRecord(2, 0x110, 3, {5}),
         "record after the end record of line 2", 3},
        {"SrecDataAfterS7", false, s1 + SRecord(7, 0, 4, {}) + SRecord(3, 0x110, 4, {5}),
         "record after the end record of line 2", 3},
        {"SrecS4", false, s1 + SRecord(4, 0, 2, {}), "unknown record type 'S4'", 2},
        {"SrecNotS", false, s1 + "X1030000FC\n", "does not start with 'S'", 2},
        {"SrecBeyondBuffer", false, s1 + SRecord(2, 0x200, 3, {1}) + s9, "beyond the end", 2},
        {"SrecS3BeyondBuffer", false, s1 + SRecord(3, 0x1FF, 4, {1, 2}) + s9, "beyond the end", 2},
        {"SrecPastFourGigabytes", false, s1 + SRecord(3, 0xFFFFFFFF, 4, {1, 2}) + s9,
         "past the 32-bit address space", 2},
        {"SrecOverlapWithOtherBytes", false, SRecord(1, 0x101, 2, {7}) + s1 + s9,
         "different bytes (0x07 on line 1, 0x02 on line 2)", 2},
        {"SrecEmpty", false, "", "the file is empty", 0},
        {"SrecHeaderOnly", false, SRecord(0, 0, 2, {'h', 'i'}) + s9, "no data records", 0},
        {"SrecLineCut", false, s1 + "S1070120010203", "record cut short", 2},
    };
}

class MalformedText : public ::testing::TestWithParam<Malformed> {};

// Each case must be refused, name its reason, start its message with its line when it has one, and
// leave the buffer equal to a fresh Pattern().
TEST_P(MalformedText, RefusedWithReasonAndBufferUntouched) {
    const Malformed& c = GetParam();
    auto buffer = Pattern();
    const LoadResult r = Parse(c.hex, c.text, buffer);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find(c.reason), std::string::npos) << r.error;
    if (c.line != 0) {
        // rfind from position 0 can only match at the start, so this checks that the message
        // begins with "line N: ".
        EXPECT_EQ(r.error.rfind("line " + std::to_string(c.line) + ": ", 0), 0u) << r.error;
    }
    EXPECT_EQ(buffer, Pattern());
}

// Each instance is named after its case, so the names must stay valid gtest names: letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Catalogue, MalformedText, ::testing::ValuesIn(Catalogue()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ObjectFileText, FilesThatCannotBeReadAreRefused) {
    test::TempDir dir;
    auto buffer = Pattern();
    // A path in a fresh temporary directory that was never created.
    LoadResult r = DoOpenFile_HEX32_Routine(dir / "missing.hex", kBase, buffer.data(), kSize);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("cannot open the file"), std::string::npos) << r.error;
    // Refused by its size, without reading 64 MB.
    const std::string huge = dir / "huge.s19";
    test::WriteFile(huge, SRecord(1, 0x100, 2, {1}));
    // Extends the file to 64 MiB plus one byte, the smallest size over the limit the message
    // names; the valid record stays at its start, followed by zeros.
    std::filesystem::resize_file(huge, (std::uintmax_t{64} << 20) + 1);
    r = DoOpenFile_SXx_Routine(huge, kBase, buffer.data(), kSize);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("larger than 64 MB"), std::string::npos) << r.error;
    EXPECT_EQ(buffer, Pattern());
}

}  // namespace
}  // namespace vexlon
