// Serial-number continuity: the journal's next value is taken when it is later than the start
// value's field, across the 32-bit wrap, unless the operator gave the start value; the field is
// what counts, not the last command's snapshot, and nothing else of the settings moves.
#include <gtest/gtest.h>

#include "core/format.h"
#include "host_fixture.h"
#include "recording/serial_continuity.h"

namespace vexlon {
namespace {

struct ContinuityCase {
    const char* name;
    std::uint32_t start;
    std::optional<std::uint32_t> next;
    bool startGiven;
    std::uint32_t expected;
    const char* line;  // the information line's beginning; empty: none
};

void PrintTo(const ContinuityCase& c, std::ostream* os) {
    *os << c.name;
}

class Continuity : public ::testing::TestWithParam<ContinuityCase> {};

TEST_P(Continuity, TakesOnlyALaterValueAndNeverOverAGivenOne) {
    const ContinuityCase& c = GetParam();
    test::HostFixture f;
    f.h().form.SNEdit1.text = Hex8(c.start);
    // The last snapshot is older than the field; it must neither be read nor taken anew.
    f.h().sn.snStart = 0x7777;
    f.h().form.SpinEditIn.value = 900;
    const std::uint8_t settle = f.h().settings.insertSettle;
    const std::uint64_t before = f.h().log.LineCount();
    ContinueSerialFrom(f.h(), c.next, c.startGiven);
    EXPECT_EQ(f.h().form.SNEdit1.text, Hex8(c.expected));
    EXPECT_EQ(f.h().sn.snStart, c.expected != c.start ? c.expected : 0x7777u);
    EXPECT_EQ(f.h().settings.insertSettle, settle);
    if (*c.line == '\0') {
        EXPECT_EQ(f.h().log.LineCount(), before);
    } else {
        ASSERT_EQ(f.h().log.LineCount(), before + 1);
        EXPECT_NE(f.h().log.NewestLines().back().find(c.line), std::string::npos)
            << f.h().log.NewestLines().back();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Continuity,
    ::testing::Values(
        ContinuityCase{"Later", 0x100, 0x180, false, 0x180,
                       "continues from the production records at 0x00000180 (the job was at "
                       "0x00000100)"},
        ContinuityCase{"Earlier", 0x180, 0x100, false, 0x180, ""},
        ContinuityCase{"Same", 0x180, 0x180, false, 0x180, ""},
        ContinuityCase{"NoneKept", 0x180, std::nullopt, false, 0x180, ""},
        ContinuityCase{"PastTheWrap", 0xFFFFFFF0, 0x10, false, 0x10,
                       "continues from the production records at 0x00000010"},
        ContinuityCase{"BeforeTheWrap", 0x10, 0xFFFFFFF0, false, 0x10, ""},
        ContinuityCase{"GivenWins", 0x100, 0x180, true, 0x100,
                       "starts at 0x00000100 as given, though the production records had the "
                       "job at 0x00000180"}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace vexlon
