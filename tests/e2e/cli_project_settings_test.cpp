// Settings that travel through a project file between runs of vexlon-cli: the serial-number
// fields go in the form the window's fields hold, values that have no such form are refused, and
// a project whose settings that reach the units cannot all be restored runs nothing, and another
// writer's project runs with the block it holds.
#include <gtest/gtest.h>

#include <QFile>

#include "cli_fixture.h"
#include "core/random.h"
#include "host/main_form.h"
#include "project/project_format.h"
#include "project/project_settings.h"
#include "protocol/protocol.h"

namespace vexlon::test {
namespace {

std::vector<std::uint8_t> ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = f.readAll();
    return {bytes.begin(), bytes.end()};
}

// The window's controls as a project file keeps them; false when the file holds no sound record.
bool ControlsOf(const QString& path, ProjectRecord& rec, MainForm& form) {
    const std::vector<std::uint8_t> bytes = ReadAll(path);
    return DecodeProject(bytes.data(), bytes.size(), rec) == kProjectOk &&
           RestoreJobControls(rec.cfg.data() + kConfigBlockSize, form).empty();
}

TEST_F(Cli, SerialNumberSettingsSurviveAProject) {
    StartSim({"--units", "1"});
    const QString image = WriteImage("image.hex");
    const struct {
        QStringList options;
        const char* start;
        const char* increment;
    } cases[] = {
        {{"--sn-start", "0x1234", "--sn-increment", "0x0010"}, "0x00001234", "0x10"},
        {{"--sn-start", "4660", "--sn-increment", "$FF", "--sn-decimal", "on"}, "4660", "0xff"},
        {{"--sn-start", "0xFFFFFFFF", "--sn-increment", "9999"}, "0xffffffff", "9999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.join(' ').toStdString());
        const CliRun saved = Run(
            QStringList{"download", "--chip", kPart, "--file", image, "--save-project", "job.vxp"} +
            c.options);
        ASSERT_EQ(saved.exitCode, 0) << saved.err;
        ProjectRecord rec;
        MainForm form;
        ASSERT_TRUE(ControlsOf(File("job.vxp"), rec, form));
        EXPECT_EQ(form.SNEdit1.text, c.start);
        EXPECT_EQ(form.GainEdit.text, c.increment);
        EXPECT_TRUE(form.CheckBoxSN.checked);

        // The next run takes the job from the file and keeps every setting of it.
        const CliRun again =
            Run({"download", "--project", "job.vxp", "--save-project", "again.vxp"});
        ASSERT_EQ(again.exitCode, 0) << again.err;
        EXPECT_TRUE(Has(again.out, "Project File Open Success!")) << again.out;
        ProjectRecord rec2;
        MainForm form2;
        ASSERT_TRUE(ControlsOf(File("again.vxp"), rec2, form2));
        EXPECT_EQ(form2.SNEdit1.text, c.start);
        EXPECT_EQ(form2.GainEdit.text, c.increment);
        EXPECT_TRUE(form2.CheckBoxSN.checked);
    }
}

// Values the window's fields cannot hold in any form, and a project whose settings record names
// a value its field cannot hold: exit 2, the reason named, and no unit asked.
TEST_F(Cli, SettingsThatCannotBeKeptAreRefused) {
    StartSim({"--units", "1"});
    const QString image = WriteImage("image.hex");
    const CliRun made = Run({"--chip", kPart, "--file", image, "--save-project", "good.vxp"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    // A project as earlier versions of the tool saved it: the increment as it was typed.
    ProjectRecord rec;
    MainForm form;
    ASSERT_TRUE(ControlsOf(File("good.vxp"), rec, form));
    form.GainEdit.text = "0x0010";
    form.CheckBoxSN.checked = true;
    SaveJobControls(form, rec.cfg.data() + kConfigBlockSize);
    XorShiftRandom random(3);
    const std::vector<std::uint8_t> old = EncodeProject(rec, random);
    ASSERT_TRUE(WriteFile("old.vxp", QByteArray(reinterpret_cast<const char*>(old.data()),
                                                static_cast<qsizetype>(old.size()))));

    const struct {
        QStringList args;
        const char* message;
    } cases[] = {
        {{"--sn-increment", "10000"}, "--sn-increment must be a number from 0 to 9999"},
        {{"--sn-increment", "-1"}, "--sn-increment must be a number from 0 to 9999"},
        {{"--sn-start", "0x100000000"}, "--sn-start must be a number from 0 to 0xFFFFFFFF"},
        {{"--sn-start", "-5"}, "--sn-start must be a number from 0 to 0xFFFFFFFF"},
    };
    for (const auto& c : cases) {
        const CliRun r = Run(QStringList{"auto", "--chip", kPart, "--file", image} + c.args);
        EXPECT_EQ(r.exitCode, 2) << c.message;
        EXPECT_TRUE(Has(r.err, c.message)) << r.err;
    }
    const CliRun r = Run({"auto", "--project", "old.vxp"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(Has(r.out, "序列号增量 (GainEdit): \"0x0010\" is longer than 4 characters"))
        << r.out;
    EXPECT_FALSE(Has(r.out, "Project File Open Success!"));
    EXPECT_TRUE(Has(r.err, "\"old.vxp\" did not restore all its settings")) << r.err;
    ASSERT_EQ(sim->Stop(), 0);
    EXPECT_TRUE(NoUnitWasAsked(*sim, 1)) << sim->Output();
}

// The configuration blocks unit 1 took, in order, as the simulator's configuration log has them.
std::vector<std::vector<std::uint8_t>> BlocksTaken(const QString& log) {
    std::vector<std::vector<std::uint8_t>> blocks;
    QFile f(log);
    if (!f.open(QIODevice::ReadOnly)) return blocks;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() != 2 + int(kConfigBlockSize) || words[0] != "unit" || words[1] != "1")
            continue;
        std::vector<std::uint8_t>& block = blocks.emplace_back();
        for (qsizetype i = 2; i < words.size(); ++i)
            block.push_back(static_cast<std::uint8_t>(words[i].toUInt(nullptr, 16)));
    }
    return blocks;
}

// A project of another writer (the configuration block without this program's record of the
// window behind it) runs, and the units are sent the block it holds: the same as from the same
// job saved with the record, but for the fields drawn anew for every block.
TEST_F(Cli, AnotherWritersProjectRunsAndSendsItsBlock) {
    const QString log = File("config.log");
    StartSim({"--units", "1", "--config-log", log});
    const QString image = WriteImage("image.hex");
    const CliRun made = Run({"--chip",
                             kPart,
                             "--file",
                             image,
                             "--save-project",
                             "ours.vxp",
                             "--sn-start",
                             "0x1234",
                             "--sn-increment",
                             "2",
                             "--count-limit",
                             "5000",
                             "--insert-settle",
                             "700",
                             "--power-down-settle",
                             "350",
                             "--reset-mode",
                             "release",
                             "--run-after-programming",
                             "on",
                             "--auto-detect",
                             "off",
                             "--encryption",
                             "on"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    std::vector<std::uint8_t> bytes = ReadAll(File("ours.vxp"));
    ProjectRecord rec;
    ASSERT_EQ(DecodeProject(bytes.data(), bytes.size(), rec), kProjectOk);
    std::fill(rec.cfg.begin() + kConfigBlockSize, rec.cfg.end(), 0);
    XorShiftRandom random(9);
    bytes = EncodeProject(rec, random);
    ASSERT_TRUE(WriteFile("foreign.vxp", QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<qsizetype>(bytes.size()))));

    for (const char* project : {"ours.vxp", "foreign.vxp"}) {
        const CliRun r = Run({"download", "--project", project});
        ASSERT_EQ(r.exitCode, 0) << project << r.err;
    }
    const CliRun run = Run({"auto", "--project", "foreign.vxp"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(Has(run.out,
                    "Project File Opened, but these settings were not restored: "
                    "允许联机序列号 (ChkBoxPCSN); 编程速度 (RadioGroupBitF); 序列号地址 "
                    "(AddrEdit)"))
        << run.out;
    ASSERT_EQ(sim->Stop(), 0);

    const std::vector<std::vector<std::uint8_t>> blocks = BlocksTaken(log);
    ASSERT_GE(blocks.size(), 2u) << sim->Output();
    const auto drawn = [](std::size_t i) {
        return i == kConfigParameterOffset + 6 || i == kConfigParameterOffset + 10 ||
               i == kConfigParameterOffset + 11 ||
               (i >= kConfigRandomOffset && i < kConfigRandomOffset + kConfigRandomCount) ||
               i >= kConfigCrcOffset;
    };
    for (std::size_t i = 0; i < kConfigBlockSize; ++i) {
        if (!drawn(i)) {
            EXPECT_EQ(int(blocks[1][i]), int(blocks[0][i])) << "block byte " << i;
        }
    }
    EXPECT_EQ(rec.cfg[kConfigParameterOffset + 36] & 0x80, 0x80);  // the settings did travel
}

}  // namespace
}  // namespace vexlon::test
