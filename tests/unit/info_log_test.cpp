#include "core/info_log.h"

#include <gtest/gtest.h>

#include "channel/channel_state.h"
#include "core/stamped_name.h"
#include "fakes.h"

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
    EXPECT_EQ(log.Lines(),
              (std::vector<std::string>{"> 09:30:15 Channel 3: 芯片查空......", "> 09:30:15 Hello",
                                        "...........................................", "",
                                        "> 09:30:15 Channel 8: x"}));
    EXPECT_EQ(std::string(InfoLog::kSeparator).size(), 43u);
    EXPECT_EQ(seen, log.Lines());
    log.Clear();
    EXPECT_TRUE(log.Lines().empty());
}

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
