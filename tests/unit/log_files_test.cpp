/*
 * Exercises reading and writing the log settings file and writing the run logs, through a host
 * fixture whose log settings dialog controls, message log, clock and dialog fakes stand in for the
 * user. Each test points the host's start directory at a fresh temporary folder, so the settings
 * file, the stamped system logs and the spill files all land there. Settings are read into the
 * dialog controls and written back when the dialog closes; run logs are written either under a
 * stamped name in a subfolder or to the customer's chosen file in one of three modes. Failures are
 * expected to show up as message boxes or as log lines.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/log_files.h"
#include "host_fixture.h"
#include "temp_dir.h"

namespace vexlon {
namespace {

class LogFiles : public ::testing::Test {
  protected:
    test::HostFixture f;
    test::TempDir dir;
    LogCfgForm& cfg() { return f.host->logCfg; }

    // Without this, the settings file and the run logs would be read from and written to the
    // host's default start directory rather than the test's temporary folder.
    void SetUp() override { f.host->startDirectory = dir.Path(); }
    // Writes the bytes as given, so the cases can test CRLF against LF line ends exactly.
    void WriteConfig(const std::string& text) { test::WriteFileBytes(dir / "VarIruD.cfg", text); }
    void FillLog(int lines) {
        for (int i = 0; i < lines; ++i)
            f.host->log.AddInfoLine("line " + std::to_string(i));
    }
    // The stamp of the fixture's default clock; tests that leave the clock alone expect their
    // system log under this name.
    std::string SystemLogPath() const { return dir / "RNQxLogS/RNQx_2024_7_5_09_30_15.log"; }
};

// One file's text and the dialog state expected after reading it: naming is RadioGrpCreat's index
// and mode is RadioGrpMod's index.
struct SettingsCase {
    const char* name;
    const char* file;  // nullptr: no file
    bool logEnabled;
    int naming;
    int mode;
    const char* fileName;
};

TEST_F(LogFiles, ReadsSettingsFileCases) {
    // The expectations show that keywords match case-sensitively and only without extra blanks,
    // that a Customer line resets a mode given before it, that lines after [EndCfg] are ignored,
    // and that a missing end line or LF line ends still read.
    const SettingsCase cases[] = {
        {"missing file", nullptr, true, 0, 0, "RNQx2021.log"},
        {"customer append",
         "[ConfigLog]\r\nDnLog\r\nCustomer\r\nCusDef2\r\nSpcFile=D:\\logs\\run "
         "one.log\r\n[EndCfg]\r\n",
         false, 1, 2, "D:\\logs\\run one.log"},
        {"mode before customer is reset",
         "[ConfigLog]\r\nEnLog\r\nCusDef2\r\nCustomer\r\nSpcFile=a.log\r\n[EndCfg]\r\n", true, 1, 0,
         "a.log"},
        {"empty name", "[ConfigLog]\r\nCustomer\r\nCusDef1\r\nSpcFile=\r\n[EndCfg]\r\n", true, 1, 1,
         ""},
        {"keyword case matters",
         "[ConfigLog]\r\ndnlog\r\nCustomer\r\nspcfile=x.log\r\ncusdef2\r\n[EndCfg]\r\n", true, 1, 0,
         "RNQx2021.log"},
        {"extra blanks skipped", "[ConfigLog]\r\nDnLog \r\n Customer\r\n[EndCfg]\r\n", true, 0, 0,
         "RNQx2021.log"},
        {"first line with trailing blank", "[ConfigLog] \r\nDnLog\r\nCustomer\r\n[EndCfg]\r\n",
         true, 0, 0, "RNQx2021.log"},
        {"no end line", "[ConfigLog]\r\nDnLog\r\nCustomer\r\nCusDef1\r\n", false, 1, 1,
         "RNQx2021.log"},
        {"lines after the end", "[ConfigLog]\r\nDnLog\r\n[EndCfg]\r\nCustomer\r\n", false, 0, 0,
         "RNQx2021.log"},
        {"LF line ends", "[ConfigLog]\nDnLog\nSystem\n[EndCfg]\n", false, 0, 0, "RNQx2021.log"},
        {"empty file", "", true, 0, 0, "RNQx2021.log"},
    };
    for (const SettingsCase& c : cases) {
        // A fresh host for each case keeps one case's controls from carrying into the next;
        // removing the file keeps a case with no file from reading the previous case's file.
        test::HostFixture fresh;
        fresh.host->startDirectory = dir.Path();
        std::filesystem::remove(dir / "VarIruD.cfg");
        if (c.file) WriteConfig(c.file);
        ReadLogSettings(fresh.h());
        const LogCfgForm& got = fresh.host->logCfg;
        EXPECT_EQ(got.CheckBoxLog.checked, c.logEnabled) << c.name;
        EXPECT_EQ(got.RadioGrpCreat.itemIndex, c.naming) << c.name;
        EXPECT_EQ(got.RadioGrpMod.itemIndex, c.mode) << c.name;
        EXPECT_EQ(got.EditLogName.text, c.fileName) << c.name;
        // None of these files, not even a malformed one, is expected to add a log line.
        EXPECT_TRUE(fresh.host->log.NewestLines().empty()) << c.name;
    }
}

TEST_F(LogFiles, SettingsReactLikeClicks) {
    WriteConfig("[ConfigLog]\r\nDnLog\r\n[EndCfg]\r\n");
    ReadLogSettings(f.h());
    EXPECT_FALSE(cfg().RadioGrpCreat.enabled);
    EXPECT_FALSE(cfg().EditLogName.enabled);

    WriteConfig("[ConfigLog]\r\nEnLog\r\nCustomer\r\n[EndCfg]\r\n");
    ReadLogSettings(f.h());
    EXPECT_TRUE(cfg().RadioGrpCreat.enabled);
    EXPECT_TRUE(cfg().RadioGrpMod.enabled);
    EXPECT_TRUE(cfg().SpeedButtonOP.enabled);
    EXPECT_TRUE(cfg().EditLogName.enabled);

    // Clicking back to naming 0 is expected to disable the mode group and the name edit, and to
    // reset the mode to 0.
    cfg().RadioGrpMod.itemIndex = 2;
    cfg().RadioGrpCreat.itemIndex = 0;
    RadioGrpCreatClick(f.h());
    EXPECT_FALSE(cfg().RadioGrpMod.enabled);
    EXPECT_FALSE(cfg().EditLogName.enabled);
    EXPECT_EQ(cfg().RadioGrpMod.itemIndex, 0);
}

TEST_F(LogFiles, UnreadableSettingsFileKeepsDefaultsAndSaysSo) {
    // A folder in place of the file makes reading fail: the defaults are kept and exactly one line
    // is logged.
    std::filesystem::create_directory(dir / "VarIruD.cfg");
    ReadLogSettings(f.h());
    EXPECT_TRUE(cfg().CheckBoxLog.checked);
    EXPECT_EQ(cfg().RadioGrpCreat.itemIndex, 0);
    ASSERT_EQ(f.host->log.NewestLines().size(), 1u);
    EXPECT_NE(f.host->log.NewestLines()[0].find("Log settings not read"), std::string::npos);
}

TEST_F(LogFiles, DialogCloseWritesSettings) {
    // With no modal script queued, the dialog counts as closed with its close box, and the
    // settings are still written.
    ConfigLogFile1Click(f.h());  // closed with its close box, nothing changed
    EXPECT_EQ(test::ReadFileBytes(dir / "VarIruD.cfg"),
              "[ConfigLog]\r\nEnLog\r\nSystem\r\n[EndCfg]\r\n");

    // Runs while the dialog is shown modally: choose customer naming and mode 1, queue the answer
    // of the browse dialog, click browse, then OK.
    f.dialogs.modalScripts["LogCfgForm"] = [&](ModalForm&) {
        cfg().RadioGrpCreat.itemIndex = 1;
        RadioGrpCreatClick(f.h());
        cfg().RadioGrpMod.itemIndex = 1;
        f.dialogs.openAnswers.push_back(FileDialogResult{dir / "chosen.log", 1});
        SpeedButtonOPClick(f.h());
        OKClick(f.h());
    };
    ConfigLogFile1Click(f.h());
    EXPECT_EQ(cfg().modalResult, ModalForm::Result::Ok);
    EXPECT_EQ(f.dialogs.openRequests.back().filter, "All Log Files(*.Log,*.Txt)|*.log;*.Txt");
    // Customer naming writes the mode as CusDef followed by its index, and the chosen path after
    // SpcFile=.
    EXPECT_EQ(test::ReadFileBytes(dir / "VarIruD.cfg"),
              "[ConfigLog]\r\nEnLog\r\nCustomer\r\nCusDef1\r\nSpcFile=" + (dir / "chosen.log") +
                  "\r\n[EndCfg]\r\n");

    // What was written reads back to the same controls.
    test::HostFixture other;
    other.host->startDirectory = dir.Path();
    ReadLogSettings(other.h());
    EXPECT_EQ(other.host->logCfg.RadioGrpCreat.itemIndex, 1);
    EXPECT_EQ(other.host->logCfg.RadioGrpMod.itemIndex, 1);
    EXPECT_EQ(other.host->logCfg.EditLogName.text, dir / "chosen.log");
}

TEST_F(LogFiles, OkWithEmptyCustomerNameKeepsDialogOpen) {
    // OK with customer naming and an empty name is expected to keep modalResult at None, focus the
    // name edit and show one box.
    cfg().RadioGrpCreat.itemIndex = 1;
    cfg().EditLogName.text.clear();
    cfg().modalResult = ModalForm::Result::None;
    OKClick(f.h());
    EXPECT_EQ(cfg().modalResult, ModalForm::Result::None);
    EXPECT_EQ(cfg().focusedControl, "EditLogName");
    ASSERT_EQ(f.dialogs.boxes.size(), 1u);
    EXPECT_EQ(f.dialogs.boxes[0].text, "请输入有效的Log文件名称！");

    // Closed with the close box instead: the empty name is written as it is.
    ConfigLogFile1Click(f.h());
    EXPECT_EQ(test::ReadFileBytes(dir / "VarIruD.cfg"),
              "[ConfigLog]\r\nEnLog\r\nCustomer\r\nCusDef0\r\nSpcFile=\r\n[EndCfg]\r\n");
}

TEST_F(LogFiles, SystemRunLogNeedsMoreThanSixLines) {
    // Six lines are not enough; the folder is still made but stays empty.
    FillLog(6);
    WriteRunLog(f.h());
    EXPECT_TRUE(std::filesystem::is_directory(dir / "RNQxLogS"));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "RNQxLogS"));

    // The seventh line tips it over, and the file holds the log's lines, each ending in CRLF.
    f.host->log.AddSeparator();
    WriteRunLog(f.h());
    std::string expected;
    for (const auto& line : f.host->log.NewestLines())
        expected += line + "\r\n";
    EXPECT_EQ(test::ReadFileBytes(SystemLogPath()), expected);
    EXPECT_TRUE(f.dialogs.boxes.empty());
}

TEST_F(LogFiles, SystemRunLogNameIsStamped) {
    // The date and time fields become the stamp with "/" and ":" replaced by "_", and with no
    // padding added, as in "9_07_05".
    f.clock.date = "2021/3/12";
    f.clock.time = "9:07:05";
    FillLog(7);
    WriteSystemLog(f.h());
    EXPECT_TRUE(std::filesystem::exists(dir / "RNQxLogS/RNQx_2021_3_12_9_07_05.log"));
}

// Runs that end in the same second, in this program or another, each keep their own log: a taken
// name gets "-2", "-3" ... before the extension, and no file is ever replaced.
TEST_F(LogFiles, SystemRunLogsOfOneSecondEachKeepTheirOwnFile) {
    // A "-2" file already exists, so the three writes are expected to take the plain name, then
    // skip to "-3" and "-4".
    std::filesystem::create_directory(dir / "RNQxLogS");
    const std::string stem = dir / "RNQxLogS/RNQx_2024_7_5_09_30_15";
    test::WriteFileBytes(stem + "-2.log", "another program's run\r\n");
    std::vector<std::pair<std::string, std::string>> written;
    for (const char* suffix : {"", "-3", "-4"}) {
        // Each round adds seven lines, so every file holds the whole log as it stood at that
        // write.
        FillLog(7);
        WriteRunLog(f.h());
        std::string whole;
        for (const auto& line : f.host->log.NewestLines())
            whole += line + "\r\n";
        written.emplace_back(stem + suffix + ".log", whole);
    }
    for (const auto& [path, whole] : written)
        EXPECT_EQ(test::ReadFileBytes(path), whole) << path;
    EXPECT_EQ(test::ReadFileBytes(stem + "-2.log"), "another program's run\r\n");
    EXPECT_TRUE(f.dialogs.boxes.empty());
}

TEST_F(LogFiles, SystemRunLogFailureIsReported) {
    test::WriteFileBytes(dir / "RNQxLogS", "a file where the folder belongs");
    FillLog(7);
    WriteRunLog(f.h());
    ASSERT_EQ(f.dialogs.boxes.size(), 1u);
    EXPECT_EQ(f.dialogs.boxes[0].text, "Write Log File error!");
}

TEST_F(LogFiles, UncheckedLogWritesNoRunLog) {
    // With logging unchecked, neither naming writes anything, not even the system log folder.
    cfg().CheckBoxLog.checked = false;
    FillLog(10);
    WriteRunLog(f.h());
    EXPECT_FALSE(std::filesystem::exists(dir / "RNQxLogS"));

    cfg().RadioGrpCreat.itemIndex = 1;
    cfg().EditLogName.text = dir / "customer.log";
    WriteRunLog(f.h());
    EXPECT_FALSE(std::filesystem::exists(dir / "customer.log"));
}

TEST_F(LogFiles, CustomerRunLogModes) {
    const std::string path = dir / "customer.log";
    cfg().RadioGrpCreat.itemIndex = 1;
    cfg().EditLogName.text = path;
    // Raw lines are written exactly as given, with no time prefix, which keeps the expected file
    // text short.
    f.host->log.AddRaw("first");
    f.host->log.AddRaw("second");

    // Modes 0 and 1 both replace the old content.
    for (int mode : {0, 1}) {
        test::WriteFileBytes(path, "old content\r\n");
        cfg().RadioGrpMod.itemIndex = mode;
        WriteRunLog(f.h());
        EXPECT_EQ(test::ReadFileBytes(path), "first\r\nsecond\r\n") << mode;
    }

    // Mode 2 appends, and it starts a missing file with the banner line.
    cfg().RadioGrpMod.itemIndex = 2;
    WriteRunLog(f.h());
    EXPECT_EQ(test::ReadFileBytes(path), "first\r\nsecond\r\nfirst\r\nsecond\r\n");

    std::filesystem::remove(path);
    WriteRunLog(f.h());
    EXPECT_EQ(test::ReadFileBytes(path), "Tolvar Log File!\r\nfirst\r\nsecond\r\n");

    // After "Clear Information": a new file holds the banner only, an old one stays as it is.
    f.host->log.Clear();
    WriteRunLog(f.h());
    EXPECT_EQ(test::ReadFileBytes(path), "Tolvar Log File!\r\nfirst\r\nsecond\r\n");
    std::filesystem::remove(path);
    WriteRunLog(f.h());
    EXPECT_EQ(test::ReadFileBytes(path), "Tolvar Log File!\r\n");
    EXPECT_TRUE(f.dialogs.boxes.empty());
}

// Every kind of run log holds every line, those that left memory long ago too.
TEST_F(LogFiles, RunLogsHoldLinesBeyondMemory) {
    std::filesystem::create_directory(dir / "spill");
    // Keeping only five lines in memory forces most of the 97 lines into the spill folder.
    f.host->log.SetKeptLines(5);
    f.host->log.SetSpillFolder(dir / "spill");
    FillLog(97);
    std::string all;
    for (int i = 0; i < 97; ++i)
        all += "> 09:30:15 line " + std::to_string(i) + "\r\n";
    // Makes sure lines really did leave memory, so the file comparisons below prove that spilled
    // lines are written too.
    ASSERT_LT(f.host->log.NewestLines().size(), 10u);

    WriteRunLog(f.h());
    EXPECT_EQ(test::ReadFileBytes(SystemLogPath()), all);

    const std::string path = dir / "customer.log";
    cfg().RadioGrpCreat.itemIndex = 1;
    cfg().EditLogName.text = path;
    struct {
        int mode;
        const char* before;  // nullptr: no file
        std::string after;
    } const cases[] = {
        {0, "old\r\n", all},
        {1, "old\r\n", all},
        {2, "old\r\n", "old\r\n" + all},
        {2, nullptr, "Tolvar Log File!\r\n" + all},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(path);
        if (c.before) test::WriteFileBytes(path, c.before);
        cfg().RadioGrpMod.itemIndex = c.mode;
        WriteRunLog(f.h());
        EXPECT_EQ(test::ReadFileBytes(path), c.after) << c.mode << (c.before ? " old" : " new");
    }
    EXPECT_TRUE(f.dialogs.boxes.empty());
}

TEST_F(LogFiles, CustomerRunLogEmptyNameOrFailure) {
    cfg().RadioGrpCreat.itemIndex = 1;
    cfg().EditLogName.text.clear();
    FillLog(3);
    WriteRunLog(f.h());
    EXPECT_TRUE(f.dialogs.boxes.empty());
    // Not even the system log folder is made, so the temporary folder stays empty.
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));

    // A folder stands where the file should go: every mode tells the operator.
    std::filesystem::create_directory(dir / "taken");
    cfg().EditLogName.text = dir / "taken";
    for (int mode : {0, 1, 2}) {
        cfg().RadioGrpMod.itemIndex = mode;
        WriteRunLog(f.h());
    }
    ASSERT_EQ(f.dialogs.boxes.size(), 3u);
    for (const auto& box : f.dialogs.boxes)
        EXPECT_EQ(box.text, "Write Log File error!");
}

}  // namespace
}  // namespace vexlon
