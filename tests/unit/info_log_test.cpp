#include "core/info_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "core/stamped_name.h"
#include "fakes.h"
#include "file_size_limit.h"
#include "host/channel_state.h"
#include "temp_dir.h"

namespace vexlon {
namespace {

TEST(InfoLog, LineShapes) {
    test::FakeClock clock;
    InfoLog log(clock);
    std::vector<std::string> seen;
    log.onChange = [&](int, const std::string& line) { seen.push_back(line); };
    log.ChannelLog(3, "芯片查空......");
    log.AddInfoLine("Hello");
    log.AddSeparator();
    log.AddEmpty();
    log.ChannelLog(8, "x");
    EXPECT_EQ(log.NewestLines(),
              (std::vector<std::string>{"> 09:30:15 Channel 3: 芯片查空......", "> 09:30:15 Hello",
                                        "...........................................", "",
                                        "> 09:30:15 Channel 8: x"}));
    EXPECT_EQ(std::string(InfoLog::kSeparator).size(), 43u);
    EXPECT_EQ(seen, log.NewestLines());
    log.Clear();
    EXPECT_TRUE(log.NewestLines().empty());
}

// A log that keeps eight lines in memory: every line added still comes back, once and in
// order, from WriteTo, whatever became of the file the older lines went to.
class BoundedLog : public ::testing::Test {
  protected:
    test::FakeClock clock;
    test::TempDir dir;
    InfoLog log{clock};
    std::vector<std::string> seen;  // every line as it was added
    int next = 0;

    void SetUp() override {
        std::filesystem::create_directory(dir / "spill");
        log.SetKeptLines(8);
        log.SetSpillFolder(dir / "spill");
        log.onChange = [this](int index, const std::string& line) {
            if (index < 0) return seen.clear();
            EXPECT_EQ(index, static_cast<int>(seen.size()));
            seen.push_back(line);
        };
    }
    // Lines of different lengths, an empty one among them.
    void Add(int lines) {
        for (int i = 0; i < lines; ++i, ++next)
            log.AddRaw(next % 7 == 3 ? std::string() : "line " + std::string(next % 50, 'x'));
    }
    std::string Written() {
        std::FILE* f = std::tmpfile();
        std::string error;
        EXPECT_TRUE(log.WriteTo(f, &error)) << error;
        std::string bytes(static_cast<std::size_t>(std::ftell(f)), '\0');
        std::rewind(f);
        EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
        std::fclose(f);
        return bytes;
    }
    std::string AllSeen() const {
        std::string text;
        for (const auto& line : seen)
            text += line + "\r\n";
        return text;
    }
    bool NewestAreLastSeen() const {
        const auto& newest = log.NewestLines();
        return newest.size() <= seen.size() &&
               std::equal(newest.begin(), newest.end(), seen.end() - newest.size());
    }
    int SeenWith(const std::string& text) const {
        return static_cast<int>(std::count_if(seen.begin(), seen.end(), [&](const auto& line) {
            return line.find(text) != std::string::npos;
        }));
    }
    std::size_t SpillFiles() const {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir / "spill"))
            ++n;
        return n;
    }
};

TEST_F(BoundedLog, MemoryKeepsTheNewestAndWriteToGivesEveryLine) {
    EXPECT_EQ(SpillFiles(), 0u);  // a short log never touches the disk
    Add(1003);
    EXPECT_EQ(log.LineCount(), 1003u);
    EXPECT_GE(log.NewestLines().size(), 8u);
    EXPECT_LE(log.NewestLines().size(), 10u);
    EXPECT_TRUE(NewestAreLastSeen());
    EXPECT_EQ(Written(), AllSeen());
    EXPECT_EQ(Written(), AllSeen());  // reading back twice changes nothing
    EXPECT_EQ(SpillFiles(), 1u);

    // After a clear nothing of the old lines comes back, and their file is gone.
    log.Clear();
    EXPECT_EQ(log.LineCount(), 0u);
    EXPECT_EQ(Written(), "");
    EXPECT_EQ(SpillFiles(), 0u);
    Add(25);
    EXPECT_EQ(Written(), AllSeen());
    EXPECT_EQ(seen.size(), 25u);
}

TEST_F(BoundedLog, LinesThatCannotLeaveStayInMemoryAndTheLogSaysSoOnce) {
    log.SetSpillFolder(dir / "no such folder");
    Add(50);
    EXPECT_EQ(SeenWith("stay in memory"), 1);
    EXPECT_EQ(SeenWith("no such folder"), 1);  // the line names the file it could not make
    EXPECT_EQ(log.NewestLines().size(), 51u);
    EXPECT_EQ(Written(), AllSeen());

    // The folder appears: the lines leave memory again, none lost, none twice.
    log.SetSpillFolder(dir / "spill");
    Add(6);
    EXPECT_EQ(SeenWith("written out again"), 1);
    EXPECT_LE(log.NewestLines().size(), 10u);
    EXPECT_TRUE(NewestAreLastSeen());
    EXPECT_EQ(Written(), AllSeen());
    EXPECT_EQ(SeenWith("stay in memory"), 1);
}

#ifndef _WIN32
TEST_F(BoundedLog, AWriteFailingHalfWayLeavesNeitherGapNorDoubleLine) {
    Add(40);  // the file already holds some lines
    const auto held =
        std::filesystem::file_size(std::filesystem::directory_iterator(dir / "spill")->path());
    {
        // Room for a part of the next batch only.
        test::FileSizeLimit limit(held + 20);
        Add(30);
    }
    EXPECT_EQ(SeenWith("stay in memory"), 1);
    EXPECT_GT(log.NewestLines().size(), 30u);
    EXPECT_EQ(Written(), AllSeen());
    Add(30);
    EXPECT_EQ(SeenWith("written out again"), 1);
    EXPECT_LE(log.NewestLines().size(), 10u);
    EXPECT_EQ(Written(), AllSeen());
}
#endif

TEST(StampedName, ReplacesDateAndTimeSeparators) {
    test::FakeClock clock;
    clock.date = "2021-3-12";
    clock.time = "14:05:33";
    EXPECT_EQ(MakeStampedName(clock, "RNQx_"), "RNQx_2021_3_12_14_05_33");
    clock.date = "2024/7/5";
    clock.time = "9:07:05";
    EXPECT_EQ(MakeStampedName(clock, "VizIR_"), "VizIR_2024_7_5_9_07_05");
    // Characters a Windows file name cannot hold; full stops and blanks can stay.
    clock.date = "05.07.2024";
    clock.time = "9:07:05 \"PM\"";
    EXPECT_EQ(MakeStampedName(clock, "RNQx_"), "RNQx_05.07.2024_9_07_05 _PM_");
    clock.date = "2024\\7\\5";
    clock.time = "<9>|07*05?";
    EXPECT_EQ(MakeStampedName(clock, "RNQx_"), "RNQx_2024_7_5__9__07_05_");
}

TEST(ChannelTable, FirstShowClearsStateButNotRunCounters) {
    ChannelTable t;
    t[2].Connected = t[2].Busy = t[2].AutoChain = 1;
    t[2].BlockPos = 8;
    t[2].OkCount = 5;
    t.OnlineCounter = 9;
    t.TotalOk = 3;
    t.ResetAtFirstShow();
    EXPECT_EQ(t[2].Connected, 0);
    EXPECT_EQ(t[2].Busy, 0);
    EXPECT_EQ(t[2].AutoChain, 0);
    EXPECT_EQ(t[2].BlockPos, 0);
    EXPECT_EQ(t[2].OkCount, 5u);
    EXPECT_EQ(t.OnlineCounter, 0u);
    EXPECT_EQ(t.TotalOk, 3u);
}

}  // namespace
}  // namespace vexlon
