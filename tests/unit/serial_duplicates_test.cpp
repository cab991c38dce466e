// Serial-number start values downloaded at two stations reach the operator through the core's own
// log and dialogs, so the window shows its box and the command line its warning alike.
#include <gtest/gtest.h>

#include "host_fixture.h"
#include "recording/serial_duplicates.h"

namespace vexlon {
namespace {

const std::vector<SerialDuplicate> kTwo = {
    {0x100, "LKS32MC088R8Tx", "line-1", "2026-12-16T08:12:40Z",
     "line.vxp|LKS32MC088R8Tx|00FFFFFF|4|le"},
    // A download recorded before serial spaces was compared by its job.
    {0x101, "LKS32MC088R8Tx", "line 2", "2026-12-16T08:12:41Z"},
};

TEST(SerialDuplicates, EachIsALineAndTogetherOneWarningBox) {
    test::HostFixture f;
    const std::size_t before = f.h().log.LineCount();
    ReportSerialDuplicates(f.h(), kTwo);
    const auto& lines = f.h().log.NewestLines();
    ASSERT_EQ(lines.size(), before + 2);
    EXPECT_NE(lines[before].find("Serial-number start value 0x00000100 of serial space "
                                 "\"line.vxp|LKS32MC088R8Tx|00FFFFFF|4|le\" was also downloaded "
                                 "to units at station line-1 at 2026-12-16T08:12:40Z."),
              std::string::npos)
        << lines[before];
    EXPECT_NE(lines[before + 1].find("start value 0x00000101 of this job (LKS32MC088R8Tx) was "
                                     "also downloaded to units at station line 2"),
              std::string::npos)
        << lines[before + 1];
    ASSERT_EQ(f.dialogs.boxes.size(), 1u);
    EXPECT_EQ(f.dialogs.boxes[0].icon, BoxIcon::Warning);
    EXPECT_EQ(f.dialogs.boxes[0].text.rfind("2 serial-number start value(s) downloaded here", 0),
              0u)
        << f.dialogs.boxes[0].text;
}

TEST(SerialDuplicates, DecimalSerialNumbersAreToldInDecimal) {
    test::HostFixture f;
    f.h().form.ChkBoxSNDP.checked = true;
    ReportSerialDuplicates(f.h(), {kTwo[0]});
    EXPECT_NE(f.h().log.NewestLines().back().find("start value 256 of serial space"),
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
