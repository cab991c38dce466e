// Binary files, the buffer fill and the image checksums.
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "objfile_test_support.h"
#include "protocol/packet_crc.h"
#include "target/object_file.h"

namespace vexlon {
namespace {

// 4096 is 0x1000, the size the error messages below quote.
constexpr std::size_t kSize = 4096;

std::vector<std::uint8_t> Filled() {
    // 0x5A marks every byte a load did not write.
    return std::vector<std::uint8_t>(kSize, 0x5A);
}

TEST(BinaryFile, PlacedAtItsIndexWhenItFits) {
    test::TempDir dir;
    const std::string file = dir / "data.bin";
    const auto bytes = test::RandomBytes(kSize - 0x100, 3);
    test::WriteFile(file, bytes);
    auto buffer = Filled();
    const LoadResult r = DoOpenFile_BIN_Routine(file, buffer.data(), buffer.size(), 0x100);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.low, 0x100u);
    EXPECT_EQ(r.high, kSize - 0x100 - 1);
    // The file exactly fills the buffer from 0x100 to its end.
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), buffer.begin() + 0x100));
    // The byte just below the index is expected to be left untouched.
    EXPECT_EQ(buffer[0xFF], 0x5A);
    // Saved back: exactly those bytes.
    const std::string saved = dir / "saved.bin";
    std::string error;
    // The range runs from 0x100 to kSize - 1 inclusive, the same bytes that were loaded.
    ASSERT_TRUE(DoSaveToBinaryFile(saved, buffer.data(), 0x100, kSize - 1, &error)) << error;
    EXPECT_EQ(test::ReadBinary(saved), bytes);
}

struct BadPlacement {
    const char* name;
    std::size_t fileSize;
    std::size_t atIndex;
    const char* reason;
};

// Lets gtest print the case by its name rather than by dumping its bytes.
void PrintTo(const BadPlacement& c, std::ostream* os) {
    *os << c.name;
}

class BinaryRefused : public ::testing::TestWithParam<BadPlacement> {};

TEST_P(BinaryRefused, BufferUntouched) {
    const BadPlacement& c = GetParam();
    test::TempDir dir;
    const std::string file = dir / "data.bin";
    test::WriteFile(file, test::RandomBytes(c.fileSize, 4));
    auto buffer = Filled();
    const LoadResult r = DoOpenFile_BIN_Routine(file, buffer.data(), buffer.size(), c.atIndex);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find(c.reason), std::string::npos) << r.error;
    // A refused load is expected to leave every byte of the buffer unchanged.
    EXPECT_EQ(buffer, Filled());
}

// The two "Near" indices sit so close to the top of 32-bit and of size_t that adding the 16-byte
// file size to them wraps around.
INSTANTIATE_TEST_SUITE_P(
    Cases, BinaryRefused,
    ::testing::Values(BadPlacement{"OneByteTooMany", kSize + 1, 0, "longer than the 0x1000 bytes"},
                      BadPlacement{"RunsPastTheEnd", 0x200, kSize - 0x100, "longer than"},
                      BadPlacement{"IndexAtTheEnd", 1, kSize, "beyond the 0x1000-byte buffer"},
                      BadPlacement{"IndexNear4G", 16, 0xFFFFFFF0u, "beyond"},
                      BadPlacement{"IndexNearSizeMax", 16, SIZE_MAX - 8, "beyond"},
                      BadPlacement{"Empty", 0, 0, "the file is empty"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(BinaryFile, SaverRefusesWhatItCannotWrite) {
    test::TempDir dir;
    const auto buffer = Filled();
    std::string error;
    // The folder does not exist, so the file cannot be created.
    EXPECT_FALSE(DoSaveToBinaryFile(dir / "no/such/folder.bin", buffer.data(), 0, 15, &error));
    EXPECT_NE(error.find("cannot create the file"), std::string::npos) << error;
    // The range 0 to -1 an absent data area asks for.
    EXPECT_FALSE(DoSaveToBinaryFile(dir / "x.bin", buffer.data(), 0, SIZE_MAX, &error));
    EXPECT_NE(error.find("empty"), std::string::npos) << error;
    // A low address of 0xFF lies below the base of 0x100.
    EXPECT_FALSE(
        SavInOffstBinaryToHexFileRT(dir / "x.hex", buffer.data(), 0x100, 0xFF, 0x1FF, &error));
    EXPECT_NE(error.find("below the buffer's base"), std::string::npos) << error;
    // A low of 0x20 above a high of 0x1F makes the range empty.
    EXPECT_FALSE(SaveInOffstBinaryToMotFileRT(dir / "x.s19", buffer.data(), 0, 0x20, 0x1F, &error));
    EXPECT_NE(error.find("empty"), std::string::npos) << error;
}

TEST(ImageChecksums, FillSumAndCrc) {
    std::vector<std::uint8_t> buffer(1000, 0x11);
    // Fills indices 0 to 299 inclusive, 300 bytes in all, as the two checks below show.
    InitialDataBuffer(buffer.data(), 299, 0xFF);
    EXPECT_EQ(buffer[299], 0xFF);
    EXPECT_EQ(buffer[300], 0x11);
    // 300 * 0xFF = 76500, which wraps once past 65536.
    EXPECT_EQ(GetBinaryCheckSum(buffer.data(), 0, 299), 76500 - 65536);
    // Both ends are inclusive: 0xFF + 0x11.
    EXPECT_EQ(GetBinaryCheckSum(buffer.data(), 299, 300), 0xFF + 0x11);
    // A low above the high sums nothing.
    EXPECT_EQ(GetBinaryCheckSum(buffer.data(), 5, 4), 0);
    // The image CRC is the packet check value over the same range.
    const auto random = test::RandomBytes(5000, 9);
    EXPECT_EQ(GetTolvarCheckSum(random.data(), 17, 4321), PacketCrc(random.data(), 17, 4321));
    // Dropping the last byte of the range changes the value.
    EXPECT_NE(GetTolvarCheckSum(random.data(), 17, 4321),
              GetTolvarCheckSum(random.data(), 17, 4320));
}

}  // namespace
}  // namespace vexlon
