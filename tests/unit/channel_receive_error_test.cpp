// A receive error of a port ends the running operation as failed, and nothing received before
// it is handled afterwards.
#include <gtest/gtest.h>

#include <cstring>

#include "channel/dispatch.h"
#include "channel/operation.h"
#include "channel/transport.h"
#include "channel_bench.h"
#include "frames.h"

namespace vexlon {
namespace {

using test::Bytes;

class ReceiveErrors : public test::ChannelBench {
  protected:
    ReceiveErrors() : ChannelBench(3) {}
    void SetUp() override {
        test::SetCptPart(h);
        test::FillImages(h);
        rig.Connect();
        h.log.Clear();
    }
};

TEST_F(ReceiveErrors, EndTheRunningOperationAsFailedAndItsLateReplyFindsTheChannelIdle) {
    StartBlankCheck(h, 2);
    ReceiveError(h, 2);
    EXPECT_EQ(Lines(2), (std::vector<std::string>{"芯片查空......", "串口通讯错误！"}));
    EXPECT_EQ(h.ch[2].Busy, 0);
    EXPECT_EQ(h.ch[2].OpCode, opIdle);
    EXPECT_TRUE(h.GaugeOf(2).red);
    EXPECT_EQ(h.GaugeOf(2).progress, h.GaugeOf(2).maxValue);
    const OperationOutcome& out = h.ch.OutcomeOf(2);
    EXPECT_TRUE(out.ended);
    EXPECT_TRUE(out.failed);
    EXPECT_EQ(out.status, kStatusCommError);
    // The unit's answer to the abandoned request comes in afterwards: it is no blank check.
    rig.Pump();
    EXPECT_EQ(Lines(2).size(), 2u);
    EXPECT_TRUE(h.GaugeOf(2).red);
    // A new command starts cleanly on the channel.
    StartBlankCheck(h, 2);
    rig.Pump();
    EXPECT_EQ(LastLine(2), "芯片 ：芯片为空！");
    EXPECT_FALSE(h.GaugeOf(2).red);
}

TEST_F(ReceiveErrors, OnAnIdleChannelOnlyDropTheWaitingBytes) {
    const Bytes partial{0xC0, 0x93, 0x00};
    ReceiveData(h, 1, partial.data(), partial.size());
    ReceiveError(h, 1);
    EXPECT_EQ(h.ch[1].RxLength, 0);
    EXPECT_TRUE(h.log.NewestLines().empty());
    EXPECT_FALSE(h.GaugeOf(1).red);
    EXPECT_FALSE(h.ch.OutcomeOf(1).ended);
}

TEST_F(ReceiveErrors, DuringAMismatchBoxDropWhatWasQueuedMeanwhile) {
    std::memcpy(rig.Unit(3).chip().flash(), h.images.image.data(), 32 * 1024);
    rig.Unit(3).chip().flash()[0x10] ^= 0xFF;
    f.dialogs.answers = {BoxAnswer::Yes};
    f.dialogs.onBox = [&](const test::BoxRecord&) {
        // A run report comes in on the same channel, then the port reports an error.
        const Bytes report = test::Frame(test::RunReport(0x20, 0, 0, 0));
        ReceiveData(h, 3, report.data(), report.size());
        ReceiveError(h, 3);
        EXPECT_EQ(h.ch[3].Busy, 0);
        EXPECT_EQ(LastLine(3), "串口通讯错误！");
    };
    StartVerify(h, 3);
    rig.Pump();
    ASSERT_EQ(f.dialogs.boxes.size(), 1u);
    for (const auto& line : Lines(3))
        EXPECT_EQ(line.find("Checking"), std::string::npos) << line;
    EXPECT_EQ(h.ch[3].Busy, 0);
    EXPECT_EQ(h.ch[3].OpCode, opIdle);
    EXPECT_TRUE(h.GaugeOf(3).red);
    EXPECT_TRUE(h.ch.OutcomeOf(3).failed);
    EXPECT_EQ(h.ch[3].RxLength, 0);
}

}  // namespace
}  // namespace vexlon
