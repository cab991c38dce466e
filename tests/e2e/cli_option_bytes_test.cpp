// --wrp as the window offers it: through the option-byte editor, for the parts it is shown for,
// with the editor's two log lines; the units then hold the bytes written.
#include <gtest/gtest.h>

#include "cli_fixture.h"

namespace vexlon::test {
namespace {

constexpr const char* kCptPart = "CPT2816QN16-A1";  // main flash from 0x08000000

TEST_F(Cli, WriteProtectionGoesThroughTheOptionByteEditor) {
    StartSim({"--units", "1"});
    const QString lks = WriteImage("image.hex");
    std::vector<std::uint8_t> bytes(0x100, 0x42);
    const QString cpt = File("cpt.hex");
    ASSERT_TRUE(SavInOffstBinaryToHexFileRT(cpt.toStdString(), bytes.data(), 0x08000000, 0x08000000,
                                            0x080000FF));

    const CliRun refused = Run({"download", "--chip", kPart, "--file", lks, "--wrp", "0=0x5A"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(Has(refused.err, "has no option-byte editor")) << refused.err;
    const CliRun noByte = Run({"download", "--chip", kCptPart, "--file", cpt, "--wrp", "0=256"});
    EXPECT_EQ(noByte.exitCode, 2);
    EXPECT_TRUE(Has(noByte.err, "--wrp value must be a byte")) << noByte.err;

    const CliRun written = Run({"write-option-bytes", "--chip", kCptPart, "--file", cpt, "--wrp",
                                "0=0x5A", "--wrp", "1=0x3C", "--wrp", "2=0x12", "--wrp", "3=0x34"});
    ASSERT_EQ(written.exitCode, 0) << written.err;
    EXPECT_TRUE(Has(written.out, "Option Byte Setting: 5a 3c 12 34 ")) << written.out;
    EXPECT_TRUE(Has(written.out, "Option Byte Buffer: 5a 3c a5 c3 12 34 ed cb ")) << written.out;

    const CliRun read = Run({"read-option-bytes", "--chip", kCptPart});
    ASSERT_EQ(read.exitCode, 0) << read.err;
    EXPECT_TRUE(Has(read.out, "Read Option Data: 0x3c5a, 0x3412, ")) << read.out;
}

}  // namespace
}  // namespace vexlon::test
