// The verify mismatch box stays open while the line goes on: the 10-ms tick runs, the other
// channels finish, a unit hangs up, a port reports a receive error. Once the box is answered every
// channel has ended exactly once, with the verdict it earned, and none is left busy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "channel/dispatch.h"
#include "channel/transport.h"
#include "channel_bench.h"

namespace vexlon {
namespace {

using sim::Operation;

constexpr const char* kMismatch = "数据校验错误！";
constexpr const char* kCommError = "串口通讯错误！";
constexpr const char* kTimeOut = "芯片 3 ：操作超时！";
constexpr const char* kVerified = "芯片 ：Flash数据校验成功！";

struct OpenBox {
    const char* name;
    unsigned openMs;                 // how long each box stays open
    std::vector<BoxAnswer> answers;  // the operator's answers, in order
    std::size_t boxes;               // boxes shown
    const char* verdict;             // channel 3's one end
    bool receiveError = false;       // channel 3's port reports a receive error meanwhile
};

void PrintTo(const OpenBox& c, std::ostream* os) {
    *os << c.name;
}

class VerifyBoxOpen : public test::ChannelBench, public ::testing::WithParamInterface<OpenBox> {
  protected:
    VerifyBoxOpen() : ChannelBench(4) {}
    void SetUp() override {
        test::SetCptPart(h);
        test::FillImages(h);
        rig.Connect();
        for (int ch = 1; ch <= 4; ++ch)
            std::memcpy(rig.Unit(ch).chip().flash(), h.images.image.data(), 32 * 1024);
        // Channel 3's chip differs twice in one row of its third block.
        rig.Unit(3).chip().flash()[8192 + 0x32] ^= 0xFF;
        rig.Unit(3).chip().flash()[8192 + 0x35] ^= 0x0F;
        // Unit 4 reads slowly, so that it is still at work when it hangs up.
        rig.Unit(4).times.readBlockMs = 100;
        rig.KeepRunningDuringWaits();
        h.log.Clear();
    }
    int Count(const std::vector<std::string>& lines, const std::string& text) const {
        return static_cast<int>(std::count(lines.begin(), lines.end(), text));
    }
    int TimeOuts(int ch) const {
        const std::string text = "芯片 " + std::to_string(ch) + " ：操作超时！";
        int n = 0;
        for (const auto& line : h.log.NewestLines())
            n += line.size() >= text.size() &&
                 line.compare(line.size() - text.size(), text.size(), text) == 0;
        return n;
    }
};

TEST_P(VerifyBoxOpen, EveryChannelEndsOnceWithItsOwnVerdict) {
    const OpenBox& c = GetParam();
    f.dialogs.boxOpenMs = c.openMs;
    f.dialogs.answers.assign(c.answers.begin(), c.answers.end());
    bool scheduled = false;
    f.dialogs.onBox = [&](const test::BoxRecord&) {
        if (scheduled) return;
        scheduled = true;
        EXPECT_EQ(h.ch[4].Busy, 1);
        f.clock.After(150, [&] { Hangup(h, 4); });
        if (c.receiveError) f.clock.After(300, [&] { ReceiveError(h, 3); });
        // Channel 1 has finished by then: an idle channel's receive error ends nothing.
        f.clock.After(1000, [&] { ReceiveError(h, 1); });
    };
    RunChannelLoop(h, StartVerify);
    rig.Pump();
    ASSERT_TRUE(scheduled);
    // Long enough for any time-out the box did not outlast.
    rig.Run(12000);

    EXPECT_EQ(f.dialogs.boxes.size(), c.boxes);
    EXPECT_TRUE(f.dialogs.answers.empty() || c.boxes < c.answers.size());
    for (int ch = 1; ch <= 4; ++ch) {
        EXPECT_EQ(h.ch[ch].Busy, 0) << ch;
        EXPECT_EQ(h.ch[ch].OpCode, opIdle) << ch;
        EXPECT_TRUE(h.ch.OutcomeOf(ch).ended) << ch;
    }
    // The others went on while the box was open, each to its own single end.
    for (int ch : {1, 2}) {
        EXPECT_EQ(Lines(ch), (std::vector<std::string>{"开始Flash数据校验......", kVerified}))
            << ch;
        EXPECT_FALSE(h.ch.OutcomeOf(ch).failed) << ch;
        EXPECT_FALSE(h.GaugeOf(ch).red) << ch;
        EXPECT_EQ(rig.Unit(ch).Count(Operation::ReadMain), 8u) << ch;
        EXPECT_EQ(TimeOuts(ch), 0) << ch;
    }
    EXPECT_EQ(TimeOuts(4), 1);
    EXPECT_TRUE(h.ch.OutcomeOf(4).failed);
    EXPECT_EQ(h.ch[4].Connected, 0);

    const auto lines3 = Lines(3);
    const std::string verdict = c.verdict;
    EXPECT_EQ(TimeOuts(3), verdict == kTimeOut ? 1 : 0);
    EXPECT_EQ(Count(lines3, kMismatch), verdict == kMismatch ? 1 : 0);
    EXPECT_EQ(Count(lines3, kCommError), verdict == kCommError ? 1 : 0);
    EXPECT_EQ(h.ch.OutcomeOf(3).message, verdict);
    EXPECT_TRUE(h.ch.OutcomeOf(3).failed);
    EXPECT_TRUE(h.GaugeOf(3).red);
    EXPECT_EQ(rig.Unit(3).Count(Operation::ReadMain), 3u);  // nothing read after the bad block
}

INSTANTIATE_TEST_SUITE_P(
    Answers, VerifyBoxOpen,
    ::testing::Values(
        OpenBox{"AbortBeforeTheTimeOut", 3000, {BoxAnswer::Abort}, 1, kMismatch},
        OpenBox{"YesTwiceBeforeTheTimeOut", 2000, {BoxAnswer::Yes, BoxAnswer::Yes}, 2, kMismatch},
        OpenBox{"AbortAfterTheTimeOut", 11000, {BoxAnswer::Abort}, 1, kTimeOut},
        // The channel has ended by then: no box for the row's next difference.
        OpenBox{"YesAfterTheTimeOut", 11000, {BoxAnswer::Yes, BoxAnswer::Yes}, 1, kTimeOut},
        OpenBox{"TimedOutInTheSecondBox", 6000, {BoxAnswer::Yes, BoxAnswer::Yes}, 2, kTimeOut},
        OpenBox{"ReceiveErrorThenAbort", 3000, {BoxAnswer::Abort}, 1, kCommError, true},
        OpenBox{
            "ReceiveErrorThenYes", 3000, {BoxAnswer::Yes, BoxAnswer::Yes}, 1, kCommError, true}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace vexlon
