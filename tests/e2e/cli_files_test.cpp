// Object and data files that do not fit the chosen part, against vexlon-cli and vexlon-sim: no
// such file is programmed and reported good. Files with nothing inside the part's flash, with
// bytes outside it, cut short, or too large for the data area stop the tool with exit code 2
// before any unit is asked; --allow-outside programs only the bytes inside, as the chips show.
#include <gtest/gtest.h>

#include <QFile>

#include "cli_fixture.h"

namespace vexlon::test {
namespace {

constexpr const char* kSmallPart = "LKS32MC088C6Qx";  // 32 KB of main flash at address 0

class CliFiles : public Cli {
  protected:
    void SetUp() override {
        Cli::SetUp();
        if (SrecCatPath().isEmpty()) GTEST_SKIP() << "srec_cat is not installed";
    }
    // srec_cat writes the file; true when it did.
    bool SrecCat(const QStringList& args) {
        const std::string err = RunSrecCat(args, dir.path());
        EXPECT_EQ(err, "");
        return err.empty();
    }
    QByteArray Read(const QString& name) const {
        QFile f(File(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The file without its last line that starts with the given text.
    bool WithoutLast(const QString& from, const QString& to, const QByteArray& start) {
        QByteArray text = Read(from);
        const qsizetype at = text.lastIndexOf("\n" + start);
        if (at < 0) return false;
        text.truncate(at + 1);
        return WriteFile(to, text);
    }
};

TEST_F(CliFiles, FilesThatDoNotFitThePartStopTheRunBeforeAnyUnitIsAsked) {
    StartSim({"--units", "2"});
    ASSERT_TRUE(SrecCat({"-generate", "0x20000", "0x21000", "-random", "-o", "far.hex", "-intel"}));
    ASSERT_TRUE(SrecCat({"-generate", "0", "0x10000", "-random", "-o", "big.hex", "-intel"}));
    ASSERT_TRUE(WithoutLast("big.hex", "cut.hex", ":"));
    ASSERT_TRUE(SrecCat({"-generate", "0", "0x100", "-random", "-o", "big.s19", "-motorola"}));
    ASSERT_TRUE(WithoutLast("big.s19", "cut.s19", "S5"));
    ASSERT_TRUE(WriteFile("nvm.bin", QByteArray(2048, '\x12')));
    ASSERT_TRUE(WriteFile("app.bin", QByteArray(64, '\x34')));
    const struct {
        QStringList args;
        const char* message;
    } cases[] = {
        {{"--chip", kSmallPart, "--file", "far.hex"},
         "its data (0x00020000..0x00020FFF) lie outside the part's main flash "
         "(0x00000000..0x00007FFF)"},
        {{"--chip", kSmallPart, "--file", "big.hex"},
         "32768 of its 65536 bytes (0x00000000..0x0000FFFF) lie outside the part's main flash "
         "(0x00000000..0x00007FFF)"},
        {{"--chip", kSmallPart, "--file", "big.hex"}, "--allow-outside"},
        {{"--chip", kPart, "--file", "cut.hex"},
         "ends at line 2049 without an end-of-file record (type 01)"},
        {{"--chip", kPart, "--file", "cut.s19"}, "without an end record (S7, S8 or S9)"},
        {{"--chip", kPart, "--file", "app.bin", "--bin-offset", "0x10000"},
         "the placement address 0x10000 lies outside the part's main flash "
         "(0x00000000..0x0000FFFF)"},
        {{"--chip", kPart, "--nvm", "nvm.bin"},
         "the file is 2048 bytes long, longer than the part's 1024-byte data area"},
    };
    for (const auto& c : cases) {
        const CliRun r = Run(QStringList{"auto"} + c.args);
        ASSERT_TRUE(r.finished) << c.message;
        EXPECT_EQ(r.exitCode, 2) << c.message;
        EXPECT_TRUE(Has(r.err, c.message)) << r.err;
    }
    ASSERT_EQ(sim->Stop(), 0);
    EXPECT_TRUE(NoUnitWasAsked(*sim, 2)) << sim->Output();
}

// What the chips hold is what lies inside the part: the lower 32 KB of a 64-KB file, and a
// binary at the rounded placement. srec_cat's S-record files end in a count record and load
// without a question.
TEST_F(CliFiles, OnlyWhatFitsThePartReachesTheChips) {
    StartSim({"--units", "1"});
    ASSERT_TRUE(SrecCat({"-generate", "0", "0x10000", "-random", "-o", "big.bin", "-binary"}));
    ASSERT_TRUE(SrecCat({"big.bin", "-binary", "-o", "big.s19", "-motorola"}));
    ASSERT_FALSE(Read("big.s19").contains("\nS9"));

    const CliRun outside =
        Run({"auto", "--chip", kSmallPart, "--file", "big.s19", "--allow-outside", "--json"});
    ASSERT_EQ(outside.exitCode, 0) << outside.err;
    EXPECT_TRUE(Has(outside.out,
                    "32768 bytes outside the part's main flash "
                    "(0x00000000..0x00007FFF) were left out"))
        << outside.out;
    const CliRun read = Run({"read-memory", "--chip", kSmallPart, "--out", "chip.bin"});
    ASSERT_EQ(read.exitCode, 0) << read.err;
    EXPECT_TRUE(Read("chip.bin") == Read("big.bin").left(0x8000));

    ASSERT_TRUE(WriteFile("app.bin", QByteArray(16, '\x5A')));
    const CliRun placed =
        Run({"auto", "--chip", kPart, "--file", "app.bin", "--bin-offset", "0x8001"});
    ASSERT_EQ(placed.exitCode, 0) << placed.err;
    EXPECT_TRUE(Has(placed.out, "The placement address 0x8001 was rounded down to 0x00008000"))
        << placed.out;
    EXPECT_EQ(sim->Stop(), 0);
}

}  // namespace
}  // namespace vexlon::test
