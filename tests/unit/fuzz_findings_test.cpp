// What the fuzz targets found, each kept as the smallest input that showed it.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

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

}  // namespace
}  // namespace vexlon
