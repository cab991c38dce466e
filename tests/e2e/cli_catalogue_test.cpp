// What vexlon-cli tells about itself without a unit: the part catalogue, part names in any case
// with the closest names for one it does not know, its version, and a help that names every
// exit code and the range of every numeric setting.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>

#include "cli_fixture.h"
#include "host/settings_table.h"
#include "target/chip_catalogue.h"

namespace vexlon::test {
namespace {

QStringList LinesOf(const std::string& text) {
    // SkipEmptyParts drops the empty piece after the final newline, so the line count equals the
    // number of entries.
    return QString::fromStdString(text).split('\n', Qt::SkipEmptyParts);
}

TEST_F(Cli, PartsListsTheWholeCatalogue) {
    const CliRun r = RunCli({"parts"}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const QStringList lines = LinesOf(r.out);
    QStringList names;
    for (const QString& line : lines)
        names << line.section('\t', 0, 0);
    std::size_t total = 0;
    for (int group = 0; group < kVendorGroups; ++group) {
        for (const std::string& name : PartNames(group)) {
            ++total;
            // The catalogue name is trimmed before the lookup, because a name may carry a trailing
            // blank, as "LKS32MC089R8Qx " in the next test does.
            EXPECT_TRUE(names.contains(QString::fromStdString(name).trimmed())) << name;
        }
    }
    // There must be exactly one line per catalogue entry across all vendor groups, so the list has
    // no extras and no repeats.
    EXPECT_EQ(static_cast<std::size_t>(lines.size()), total) << r.out;
    EXPECT_TRUE(lines.contains("LKS32MC088R6Tx\tLKS\tflash 32 KB\tdata area 1 KB")) << r.out;
    EXPECT_TRUE(lines.contains("CPT2816QN16-A1\tCPT\tflash 32 KB\tdata area none")) << r.out;
}

TEST_F(Cli, PartNamesMatchInAnyCaseAndUnknownOnesGetTheClosest) {
    const QString image = WriteImage("image.hex");
    const struct {
        QString chip;
        int exitCode;
        // An exit code of 0 means the part was selected; 2 means the name was refused.
        const char* said;  // on standard output (exit 0) or standard error
    } cases[] = {
        {"lks32mc088r8tx", 0, "Chip \"LKS32MC088R8Tx\" has been selected!"},
        {"LKS32MC089R8QX", 0, "Chip \"LKS32MC089R8Qx \" has been selected!"},
        {"LKS32MC088R8T", 2, "unknown part \"LKS32MC088R8T\"; the closest names: LKS32MC088R8Tx"},
        {"cpt2816qn16a1", 2, "the closest names: CPT2816QN16-A1"},
        {"STM32F103", 2, "unknown part \"STM32F103\" (vexlon-cli parts lists the catalogue)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chip.toStdString());
        const CliRun r =
            RunCli({"--chip", c.chip, "--file", image, "--save-project", "job.vxp"}, dir.path());
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_TRUE(Has(c.exitCode == 0 ? r.out : r.err, c.said)) << r.out << r.err;
    }
}

TEST_F(Cli, VersionAndHelpTellWhatTheProgramIs) {
    const CliRun version = RunCli({"--version"}, dir.path());
    EXPECT_EQ(version.exitCode, 0) << version.err;
    EXPECT_TRUE(QRegularExpression("^vexlon-cli \\d+\\.\\d+")
                    .match(QString::fromStdString(version.out))
                    .hasMatch())
        << version.out;

    const CliRun help = RunCli({"--help"}, dir.path());
    ASSERT_EQ(help.exitCode, 0) << help.err;
    const QStringList lines = LinesOf(help.out);
    // Each of the exit codes 0 to 7 must start some help line, written as two spaces, the code,
    // and two spaces.
    for (const int code : {0, 1, 2, 3, 4, 5, 6, 7}) {
        const QString start = QString("  %1  ").arg(code);
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [&](const QString& l) { return l.startsWith(start); }))
            << "exit code " << code;
    }
    EXPECT_TRUE(Has(help.out, "129, 130, 143")) << help.out;
    for (const SettingRow& row : SettingsTable()) {
        // Rows with an empty option name or a kind other than Spin are skipped. Each remaining row
        // must show "--option min to max" with the table's own limits.
        if (!*row.option || row.kind() != SettingKind::Spin) continue;
        EXPECT_TRUE(Has(help.out, std::string("--") + row.option + " " + std::to_string(row.min) +
                                      " to " + std::to_string(row.max)))
            << row.option;
    }
}

}  // namespace
}  // namespace vexlon::test
