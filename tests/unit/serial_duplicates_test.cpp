// Serial numbers programmed twice across stations reach the operator through the core's own
// log and dialogs, so the window shows its box and the command line its warning alike.
#include <gtest/gtest.h>

#include "host_fixture.h"
#include "recording/serial_duplicates.h"

namespace vexlon {
namespace {

const std::vector<SerialDuplicate> kTwo = {
    {0x100, "LKS32MC088R8Tx", 3, "line-1", "2026-12-16T08:12:40Z"},
    {0x101, "LKS32MC088R8Tx", 4, "line 2", "2026-12-16T08:12:41Z"},
};

TEST(SerialDuplicates, EachIsALineAndTogetherOneWarningBox) {
    test::HostFixture f;
    const std::size_t before = f.h().log.LineCount();
    ReportSerialDuplicates(f.h(), kTwo);
    const auto& lines = f.h().log.NewestLines();
    ASSERT_EQ(lines.size(), before + 2);
    EXPECT_NE(lines[before].find("Serial number 0x00000100 (LKS32MC088R8Tx, channel 3) was "
                                 "already programmed into a good part of this job by station "
                                 "line-1 at 2026-12-16T08:12:40Z."),
              std::string::npos)
        << lines[before];
    EXPECT_NE(lines[before + 1].find("Serial number 0x00000101 (LKS32MC088R8Tx, channel 4)"),
              std::string::npos)
        << lines[before + 1];
    ASSERT_EQ(f.dialogs.boxes.size(), 1u);
    EXPECT_EQ(f.dialogs.boxes[0].icon, BoxIcon::Warning);
    EXPECT_EQ(f.dialogs.boxes[0].text.rfind("2 serial number(s) programmed here", 0), 0u)
        << f.dialogs.boxes[0].text;
}

TEST(SerialDuplicates, DecimalSerialNumbersAreToldInDecimal) {
    test::HostFixture f;
    f.h().form.ChkBoxSNDP.checked = true;
    ReportSerialDuplicates(f.h(), {kTwo[0]});
    EXPECT_NE(f.h().log.NewestLines().back().find("Serial number 256 (LKS32MC088R8Tx, channel 3)"),
              std::string::npos)
        << f.h().log.NewestLines().back();
}

TEST(SerialDuplicates, NoneIsNothingToTell) {
    test::HostFixture f;
    const std::size_t before = f.h().log.LineCount();
    ReportSerialDuplicates(f.h(), {});
    EXPECT_EQ(f.h().log.LineCount(), before);
    EXPECT_TRUE(f.dialogs.boxes.empty());
}

}  // namespace
}  // namespace vexlon
