// What the fuzz targets found, each kept as the smallest input that showed it.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "fakes.h"
#include "project/project_format.h"
#include "project/project_masks.h"
#include "protocol/packet_crc.h"
#include "target/object_file.h"

namespace vexlon {
namespace {

// A text that ends in "S" right after its last line start: the reason named the record type
// by reading two characters from the line, one of them past the end of the text.
TEST(FuzzFindings, SRecordTypeOfAOneCharacterLastLineStaysInsideTheText) {
    const std::string bytes = "SX";  // only "S" is the text; X lies behind it
    std::vector<std::uint8_t> buffer(16, 0xEE);
    const LoadResult r =
        ParseSRecord(std::string_view(bytes.data(), 1), 0, buffer.data(), buffer.size());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "line 1: unknown record type 'S'");
}

// A product name whose stored byte equals the text mask unmasks to a NUL character. The reader
// took it into the name, which no writer can store: the name changed on its next save.
TEST(FuzzFindings, ProjectTextEndsAtAByteThatUnmasksToZero) {
    ProjectRecord rec;
    rec.partName = "LKS32MC088R8Tx";
    rec.productName = "seed.hex";
    rec.image.assign(1024, 0x5A);
    test::FakeRandom random;
    std::vector<std::uint8_t> file = EncodeProject(rec, random);
    constexpr std::size_t kProductNameAt = 44;
    file[kProductNameAt + 4] = kProjectTextMask;  // "seed" NUL "hex"
    // The file sum lies before the 256-byte trailer.
    const std::size_t sumAt = file.size() - 256 - 4;
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < sumAt; ++i)
        sum += file[i];
    PutLe32(file.data() + sumAt, sum);

    ProjectRecord read;
    ASSERT_EQ(DecodeProject(file.data(), file.size(), read), kProjectOk);
    EXPECT_EQ(read.productName, "seed");
    const std::vector<std::uint8_t> again = EncodeProject(read, random);
    ProjectRecord reread;
    ASSERT_EQ(DecodeProject(again.data(), again.size(), reread), kProjectOk);
    EXPECT_EQ(reread.productName, read.productName);
}

}  // namespace
}  // namespace vexlon
