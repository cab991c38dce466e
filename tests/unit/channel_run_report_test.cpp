// Run reports of the units' own runs: the check byte, the stages, the counting and the result
// logs.
#include "channel/run_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "channel/transport.h"
#include "frames.h"
#include "host_fixture.h"
#include "temp_dir.h"

namespace vexlon {
namespace {

using test::Bytes;
using Strings = std::vector<std::string>;

// Feeds framed run reports straight into ReceiveData on a host with no units. The tests cover
// reports that are rejected, the table that turns each stage into a log line and a gauge position,
// and the counting of results per channel and in total. They also cover saving the whole log to a
// file named from the clock after every 2000 results, with a suffix when the name is already taken
// and an error box when the file cannot be written.
class RunReports : public ::testing::Test {
  protected:
    test::HostFixture f;
    // h refers into f, so f must be declared first; members are initialised in declaration order.
    Host& h = f.h();

    // The report is framed and delivered in a single call, so the handler receives each frame
    // whole.
    void Report(int ch, const Bytes& report) {
        const Bytes frame = test::Frame(report);
        ReceiveData(h, ch, frame.data(), frame.size());
    }
    // Stage 0xF0 carries the result byte. In these tests, 0x06 is counted as OK, while 0x1E and
    // 0x21 are counted as NG.
    void Result(int ch, std::uint8_t result) { Report(ch, test::RunReport(0xF0, result, 0, 0)); }
};

TEST_F(RunReports, WrongCheckByteChangesNothing) {
    Bytes report = test::RunReport(0x20, 0, 0, 0);
    report[7] = static_cast<std::uint8_t>(report[7] + 1);  // the bytes now sum to 1
    h.GaugeOf(2).SetMax(64);
    h.GaugeOf(2).SetProgress(7);
    Report(2, report);
    Report(2, test::RunReport(0x60, 0, 0, 0));  // no such stage
    // Neither the bad check byte nor the unknown stage adds a line or moves the gauge from 7 of
    // 64.
    EXPECT_TRUE(h.log.NewestLines().empty());
    EXPECT_EQ(h.GaugeOf(2).progress, 7);
    EXPECT_EQ(h.GaugeOf(2).maxValue, 64);
}

// line is the expected text after the "Channel n: " prefix. position and maximum are the expected
// gauge values afterwards.
struct StageCase {
    const char* name;
    int ch;
    std::uint8_t stage;
    std::uint16_t progress;
    std::uint16_t total;
    std::string line;  // empty: no line
    int position;
    int maximum;
    bool blue;  // a red gauge turns blue
};

// Lets gtest print a failing case by its name rather than by its raw bytes.
void PrintTo(const StageCase& c, std::ostream* os) {
    *os << c.name;
}

class Stages : public RunReports, public ::testing::WithParamInterface<StageCase> {};

TEST_P(Stages, LineAndGauge) {
    const StageCase& c = GetParam();
    Gauge& g = h.GaugeOf(c.ch);
    // The gauge is preset red with a maximum of 1000, and the channel is marked busy with a
    // program operation and 123 ticks, so the checks show exactly what a report changes.
    g.red = true;
    g.SetMax(1000);
    h.ch[c.ch].Busy = 1;
    h.ch[c.ch].OpCode = opProgram;
    h.ch[c.ch].TimeoutTicks = 123;
    Report(c.ch, test::RunReport(c.stage, 0, c.progress, c.total));
    EXPECT_EQ(h.log.NewestLines(), c.line.empty() ? Strings{}
                                                  : Strings{"> 09:30:15 Channel " +
                                                            std::to_string(c.ch) + ": " + c.line});
    EXPECT_EQ(g.progress, c.position);
    EXPECT_EQ(g.maxValue, c.maximum);
    EXPECT_EQ(g.red, !c.blue);
    // A report leaves the channel's operation alone, its time-out included.
    EXPECT_EQ(h.ch[c.ch].TimeoutTicks, 123);
    EXPECT_EQ(h.ch[c.ch].Busy, 1);
    EXPECT_EQ(h.ch[c.ch].OpCode, opProgram);
}

// A program or data block sets the gauge to progress + 2 of its total: 0 of 64 gives 2, and 8 of
// 64 gives 10 with no line. Stages without a total give 50 of 100, and the start stage gives 5 of
// 100. The start line differs on channel 6, and a red gauge stays red for a program block on
// channel 5 and for main-flash verification on channel 8.
INSTANTIATE_TEST_SUITE_P(
    Table, Stages,
    ::testing::Values(
        StageCase{"StartOnChannel1", 1, 0x10, 0, 0, "Initial Programming Interface ....", 5, 100,
                  true},
        StageCase{"StartOnChannel6", 6, 0x10, 0, 0, "Start Auto-Programming....", 5, 100, true},
        StageCase{"BlankCheck", 2, 0x20, 0, 0, "Chip Blank Checking....", 50, 100, false},
        StageCase{"Erase", 2, 0x30, 0, 0, "Do Chip Erasing....", 50, 100, false},
        StageCase{"FirstProgramBlock", 3, 0x40, 0, 64, "Do Main Flash Programming....", 2, 64,
                  true},
        StageCase{"LaterProgramBlockOnlyMovesTheGauge", 3, 0x40, 8, 64, "", 10, 64, true},
        StageCase{"ProgramBlockOnChannel5StaysRed", 5, 0x40, 8, 64, "", 10, 64, false},
        StageCase{"DataArea", 4, 0x50, 0, 4, "Do EEP Data Programming....", 2, 4, false},
        StageCase{"VerifyMain", 4, 0x70, 0, 0, "Do Main Flash Verification....", 50, 100, true},
        StageCase{"VerifyMainOnChannel8StaysRed", 8, 0x70, 0, 0, "Do Main Flash Verification....",
                  50, 100, false},
        StageCase{"VerifyData", 1, 0x80, 0, 0, "Do EEP Data Verification....", 50, 100, false},
        StageCase{"OptionBytes", 1, 0xA0, 0, 0, "Do Chip Option Byte Programming....", 50, 100,
                  false}),
    [](const auto& param) { return std::string(param.param.name); });

// Each result logs three lines: a completion line, the channel's OK/NG counts and the totals
// banner. Four results leave four results since the last save.
TEST_F(RunReports, GoodAndFailedPartsAreCounted) {
    Result(1, 0x06);
    Result(2, 0x06);
    Result(2, 0x1E);
    Result(3, 0x21);
    EXPECT_EQ(h.log.NewestLines(),
              (Strings{"> 09:30:15 Channel 1: Progrmming Completed : Successed !",
                       "> 09:30:15 Channel 1: OK=1, NG=0.",
                       ">---------- Total OK Number is : 1, NG is 0 ----------",
                       "> 09:30:15 Channel 2: Progrmming Completed : Successed!",
                       "> 09:30:15 Channel 2: OK=1, NG=0.",
                       ">---------- Total OK Number is : 2, NG is 0 ----------",
                       "> 09:30:15 Channel 2: Progrmming Completed : Error：芯片未设定读保护！",
                       "> 09:30:15 Channel 2: OK=1, NG=1.",
                       ">---------- Total OK Number is : 2, NG is 1 ----------",
                       "> 09:30:15 Channel 3: Progrmming Completed : Failed : Error=0x21!",
                       "> 09:30:15 Channel 3: OK=0, NG=1.",
                       ">---------- Total OK Number is : 2, NG is 2 ----------"}));
    EXPECT_FALSE(h.GaugeOf(1).red);
    EXPECT_TRUE(h.GaugeOf(3).red);
    // A failed result turns the gauge red and fills it.
    EXPECT_EQ(h.GaugeOf(3).progress, h.GaugeOf(3).maxValue);
    EXPECT_EQ(h.ch.ResultsSinceSave, 4u);
}

class ResultLogs : public RunReports {
  protected:
    std::filesystem::path dir;
    // The folder name combines the run's random seed and the test name, so separate tests and
    // repeated runs never share a folder.
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("vexlon_result_logs_" +
               std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        h.startDirectory = dir.string();
    }
    void TearDown() override {
        // The log's spill file is open while the log lives, and Windows removes no open file.
        h.log.Clear();
        std::filesystem::remove_all(dir);
    }
    // The name comes from the fixture's fixed clock, so the file each save should create is known
    // in advance.
    std::filesystem::path LogFile() const { return dir / "VizIR_2024_7_5_09_30_15.log"; }
    // The file is read in binary mode so that the '\r' of each CRLF stays and can be checked.
    std::size_t LinesIn(const std::filesystem::path& path) const {
        std::ifstream in(path, std::ios::binary);
        std::string line;
        std::size_t n = 0;
        while (std::getline(in, line)) {
            EXPECT_EQ(line.back(), '\r');
            ++n;
        }
        return n;
    }
};

// The first 1999 results make no file, and the 2000th saves. Every third i is NG, which gives 667
// NG from 0 to 1998. That leaves 1332 OK, plus the last OK = 1333.
TEST_F(ResultLogs, EveryTwoThousandthResultSavesTheWholeLog) {
    for (int i = 0; i < 1999; ++i)
        Result(1 + i % 8, i % 3 ? 0x06 : 0x21);
    EXPECT_FALSE(std::filesystem::exists(LogFile()));
    Result(4, 0x06);
    ASSERT_TRUE(std::filesystem::exists(LogFile()));
    EXPECT_EQ(h.ch.ResultsSinceSave, 0u);
    EXPECT_EQ(LinesIn(LogFile()), h.log.NewestLines().size());
    EXPECT_EQ(h.log.NewestLines().back(),
              ">---------- Total OK Number is : 1333, NG is 667 ----------");

    // The first file is removed, so the next save reuses the same name. It then holds 4000 results
    // × 3 lines = 12000 lines.
    std::filesystem::remove(LogFile());
    for (int i = 0; i < 1999; ++i)
        Result(2, 0x06);
    EXPECT_FALSE(std::filesystem::exists(LogFile()));
    Result(2, 0x06);
    EXPECT_TRUE(std::filesystem::exists(LogFile()));
    EXPECT_EQ(LinesIn(LogFile()), 3u * 4000u);
}

TEST_F(ResultLogs, LinesBeyondMemoryStillReachEveryResultLog) {
    std::filesystem::create_directory(dir / "spill");
    // Only 100 lines stay in memory and the rest go to the spill folder. all collects every line
    // as CRLF text, so the saved file must equal all of them, spilled ones included.
    h.log.SetKeptLines(100);
    h.log.SetSpillFolder((dir / "spill").string());
    std::string all;
    h.log.onChange = [&all](int index, const std::string& line) {
        if (index >= 0) all += line + "\r\n";
    };
    // Each iteration logs four lines: the start line and the three result lines. That gives 2 ×
    // 2000 × 4 lines over two shifts.
    const auto shift = [&] {
        for (int i = 0; i < 2000; ++i) {
            Report(1 + i % 8, test::RunReport(0x10, 0, 0, 0));
            Result(1 + i % 8, i % 3 ? 0x06 : 0x21);
        }
    };
    shift();
    EXPECT_EQ(test::ReadFileBytes(LogFile().string()), all);
    EXPECT_LE(h.log.NewestLines().size(), 125u);

    // The next result log holds the first one's lines as well.
    f.clock.time = "09:30:16";
    shift();
    EXPECT_EQ(test::ReadFileBytes((dir / "VizIR_2024_7_5_09_30_16.log").string()), all);
    EXPECT_EQ(h.log.LineCount(), 2u * 2000u * 4u);
    EXPECT_TRUE(f.dialogs.boxes.empty());
}

// A result log never replaces one of the same second, another program's included.
TEST_F(ResultLogs, ResultLogsOfOneSecondEachKeepTheirOwnFile) {
    // A foreign file already takes the name, so the first save goes to "-2" and the second to
    // "-3", and the foreign file is left untouched.
    test::WriteFileBytes(LogFile().string(), "another program's results\r\n");
    const auto stem = (dir / "VizIR_2024_7_5_09_30_15").string();
    for (const char* suffix : {"-2", "-3"}) {
        for (int i = 0; i < 2000; ++i)
            Result(1 + i % 8, 0x06);
        EXPECT_EQ(LinesIn(stem + suffix + ".log"), h.log.NewestLines().size()) << suffix;
    }
    EXPECT_EQ(test::ReadFileBytes(LogFile().string()), "another program's results\r\n");
    EXPECT_TRUE(f.dialogs.boxes.empty());
}

TEST_F(ResultLogs, UnwritableLogIsToldAndTheGaugeLeftAsItWas) {
    h.startDirectory = (dir / "missing" / "folder").string();
    // At 1999, one more result triggers a save into the missing folder. The save fails with an
    // error box, yet the counter is reset, the OK is still counted and the gauge stays at 5.
    h.ch.ResultsSinceSave = 1999;
    h.GaugeOf(1).SetMax(100);
    h.GaugeOf(1).SetProgress(5);
    Result(1, 0x06);
    ASSERT_EQ(f.dialogs.boxes.size(), 1u);
    EXPECT_EQ(f.dialogs.boxes[0].icon, BoxIcon::Error);
    EXPECT_EQ(h.ch.ResultsSinceSave, 0u);
    EXPECT_EQ(h.ch[1].OkCount, 1u);
    EXPECT_EQ(h.GaugeOf(1).progress, 5);
}

}  // namespace
}  // namespace vexlon
