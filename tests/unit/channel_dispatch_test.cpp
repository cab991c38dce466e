// Starters, the channel loop and the 10-ms tick.
#include "channel/dispatch.h"

#include <gtest/gtest.h>

#include "channel/operation.h"
#include "channel/transport.h"
#include "channel_bench.h"
#include "core/format.h"
#include "frames.h"
#include "protocol/packet_crc.h"

namespace vexlon {
namespace {

using sim::Fault;
using sim::Operation;
using test::Bytes;
using Strings = std::vector<std::string>;

// One row of the starter table: the starter under test and what it must leave on channel 1, namely
// its operation code, AutoChain, log lines, gauge maximum and position, and time-out in ticks. It
// also names the first request's code byte and the 16-bit parameter that follows it.
struct StarterCase {
    const char* name;
    Starter start;
    std::uint8_t opCode;
    int autoChain;  // after the start with AutoChain 1 before; -1: 1 stays
    Strings lines;
    int gaugeMax;
    int gaugePosition;
    int timeoutTicks;
    std::uint8_t code;
    std::uint16_t param;
};

// GoogleTest calls this to print a parameter in failure messages, so a failing row is shown by its
// name alone.
void PrintTo(const StarterCase& c, std::ostream* os) {
    *os << c.name;
}

class Starters : public ::testing::TestWithParam<StarterCase> {
  protected:
    test::HostFixture f;
};

// AutoChain, Phase and BlockPos hold leftovers from an earlier run; every value checked below must
// come from the starter itself.
TEST_P(Starters, SetUpTheOperationAndSendItsFirstRequest) {
    const StarterCase& c = GetParam();
    Host& h = f.h();
    test::SetLksPart(h);
    f.Port(1).open = true;
    h.ch[1].Connected = 1;
    h.ch[1].AutoChain = 1;
    h.ch[1].Phase = kPhaseEep;
    h.ch[1].BlockPos = 12;
    c.start(h, 1);
    EXPECT_EQ(h.ch[1].OpCode, c.opCode);
    // A negative autoChain means the starter leaves AutoChain untouched. Download keeps the 1 set
    // above, AutoProgram sets 1, and Erase clears it to 0.
    EXPECT_EQ(h.ch[1].AutoChain, c.autoChain < 0 ? 1 : c.autoChain);
    EXPECT_EQ(h.log.NewestLines(), c.lines);
    EXPECT_EQ(h.ch[1].Busy, 1);
    EXPECT_EQ(h.ch[1].TimeoutTicks, c.timeoutTicks);
    EXPECT_EQ(h.GaugeOf(1).maxValue, c.gaugeMax);
    EXPECT_EQ(h.GaugeOf(1).progress, c.gaugePosition);
    EXPECT_FALSE(h.GaugeOf(1).red);
    // Exactly one packet means a starter sends only its first request. Byte 0 is the code and
    // bytes 1–2 are a little-endian parameter; for example, Erase sends 0x93 with 3.
    const auto packets = test::Unframe(f.Port(1).written);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0][0], c.code);
    EXPECT_EQ(GetLe16(&packets[0][1]), c.param);
}

// Every expected log line in this file begins with this stamp.
const char* kTime = "> 09:30:15 ";

std::string Ch1(const std::string& text) {
    return kTime + std::string("Channel 1: ") + text;
}

// Block-wise operations take a gauge maximum of 64, matching the 64-KB flash of the LKS part.
// Timed ones take 500 ticks, which is 5 s at 10 ms a tick; Erase takes 2000. ReadOptionBytes logs
// an empty line and then an unlabelled one, ReadChipId logs without a channel label, and
// ReadAddress logs nothing and starts its gauge at 250.
INSTANTIATE_TEST_SUITE_P(
    Table, Starters,
    ::testing::Values(
        StarterCase{"Download",
                    StartDownload,
                    opDownload,
                    -1,
                    {Ch1("开始下载数据......")},
                    64,
                    2,
                    500,
                    0x53,
                    0},
        StarterCase{"AutoProgram",
                    StartAutoProgram,
                    opBlankCheck,
                    1,
                    {Ch1("芯片查空......")},
                    500,
                    2,
                    500,
                    0x93,
                    5},
        StarterCase{
            "Erase", StartErase, opErase, 0, {Ch1("执行芯片擦除......")}, 2000, 2, 2000, 0x93, 3},
        StarterCase{"BlankCheck",
                    StartBlankCheck,
                    opBlankCheck,
                    0,
                    {Ch1("芯片查空......")},
                    500,
                    2,
                    500,
                    0x93,
                    5},
        StarterCase{
            "Program", StartProgram, opProgram, 0, {Ch1("开始编程......")}, 64, 2, 500, 0x95, 0},
        StarterCase{"Verify",
                    StartVerify,
                    opVerify,
                    0,
                    {Ch1("开始Flash数据校验......")},
                    64,
                    2,
                    500,
                    0x9B,
                    0},
        StarterCase{"WriteOptionBytes",
                    StartWriteOptionBytes,
                    opWriteOptionBytes,
                    0,
                    {Ch1("写Option Byte......")},
                    500,
                    2,
                    500,
                    0x93,
                    0x35},
        StarterCase{"ReadFlash",
                    StartReadFlash,
                    opReadFlash,
                    -1,
                    {Ch1("读取芯片Main Flash......")},
                    64,
                    2,
                    500,
                    0x9B,
                    0},
        StarterCase{"ReadOptionBytes",
                    StartReadOptionBytes,
                    opReadOptionBytes,
                    -1,
                    {"", kTime + std::string("读Option Byte ......")},
                    500,
                    2,
                    500,
                    0x93,
                    0x33},
        StarterCase{"ReadChipId",
                    StartReadChipId,
                    opReadChipId,
                    -1,
                    {kTime + std::string("读取芯片......")},
                    500,
                    2,
                    500,
                    0x93,
                    0x3C},
        StarterCase{
            "ReadAddress", StartReadAddress, opReadAddress, -1, {}, 500, 250, 500, 0x93, 0x79}),
    [](const auto& param) { return std::string(param.param.name); });

// ChannelCount 4 keeps channels 5–8 out of the loop. Channel 2 is busy and channel 4 is
// disconnected, so only 1 and 3 start. The RxLength of 7 survives on every other channel, which
// shows the loop clears only the buffers of the channels it starts.
TEST(ChannelLoop, StartsConnectedIdleChannelsUpToChannelCountAndClearsOnlyTheirBuffers) {
    test::HostFixture f;
    Host& h = f.h();
    test::SetLksPart(h);
    h.ch.ChannelCount = 4;
    for (int ch = 1; ch <= 8; ++ch) {
        f.Port(ch).open = true;
        h.ch[ch].Connected = 1;
        h.ch[ch].RxLength = 7;
    }
    h.ch[2].Busy = 1;
    h.ch[4].Connected = 0;
    RunChannelLoop(h, StartBlankCheck);
    for (int ch = 1; ch <= 8; ++ch) {
        const bool started = ch == 1 || ch == 3;
        EXPECT_EQ(f.Port(ch).writes, started ? 1 : 0) << ch;
        EXPECT_EQ(h.ch[ch].OpCode, started ? opBlankCheck : 0) << ch;
        EXPECT_EQ(h.ch[ch].RxLength, started ? 0 : 7) << ch;
    }
}

// All eight channels are busy with a blank check, so the loop must start nothing and must leave
// each half-received reply in place.
TEST(ChannelLoop, ACommandGivenDuringARunLeavesTheRepliesInFlight) {
    test::HostFixture f;
    Host& h = f.h();
    test::SetLksPart(h);
    for (int ch = 1; ch <= 8; ++ch) {
        f.Port(ch).open = true;
        h.ch[ch].Connected = 1;
        StartBlankCheck(h, ch);
    }
    // Every unit is halfway through its answer when the operator gives another command.
    const Bytes reply = test::Frame(test::StatusReply(0x00));
    // If the loop emptied the receive buffers, the second half alone would not form a frame, and
    // the channels would stay busy.
    const std::size_t half = reply.size() / 2;
    for (int ch = 1; ch <= 8; ++ch)
        ReceiveData(h, ch, reply.data(), half);
    RunChannelLoop(h, StartErase);
    for (int ch = 1; ch <= 8; ++ch) {
        ReceiveData(h, ch, reply.data() + half, reply.size() - half);
        EXPECT_EQ(h.ch[ch].Busy, 0) << ch;
        EXPECT_FALSE(h.GaugeOf(ch).red) << ch;
        EXPECT_EQ(h.log.NewestLines().back(),
                  Format("> 09:30:15 Channel %d: 芯片 ：芯片为空！", ch));
    }
}

// Eight simulated units, so channels 3 and 7 can carry faults of their own.
class TimeOut : public test::ChannelBench {
  protected:
    TimeOut() : ChannelBench(8) {}
};

// Unit 3 never answers the download's configure request, and unit 7 never answers the blank check.
// Each has 500 ticks, so both are still busy after 499 and end together on the 500th.
TEST_F(TimeOut, UnansweredOperationsEndOnTheirChannelWithTheirText) {
    test::SetLksPart(h);
    rig.Connect();
    rig.Unit(3).AddFault({.fault = Fault::NoReply, .operation = Operation::Configure});
    rig.Unit(7).AddFault({.fault = Fault::NoReply, .operation = Operation::BlankCheck});
    StartDownload(h, 3);
    StartBlankCheck(h, 7);
    rig.Pump();
    // The blank check's gauge starts at 2 and gains one a tick: 2 + 499 would be 501, which is
    // capped at its maximum of 500.
    for (int tick = 0; tick < 499; ++tick)
        Timer1Timer(h);
    EXPECT_EQ(h.ch[3].Busy, 1);
    EXPECT_EQ(h.ch[7].Busy, 1);
    EXPECT_EQ(h.GaugeOf(7).progress, 500);  // the timed gauge is full by now
    EXPECT_EQ(h.GaugeOf(3).progress, 2);    // a download's gauge moves with its blocks only
    // Only the lines written by the deciding tick are left to compare.
    h.log.Clear();
    Timer1Timer(h);
    // The time-out text depends on the operation: the download's names the programmer, the blank
    // check's names the chip, and the lines come in channel order.
    EXPECT_EQ(h.log.NewestLines(),
              (Strings{"> 09:30:15 编程器 3 ：操作超时！", "> 09:30:15 芯片 7 ：操作超时！"}));
    for (int ch : {3, 7}) {
        EXPECT_EQ(h.ch[ch].Busy, 0);
        EXPECT_EQ(h.ch[ch].OpCode, opIdle);
        EXPECT_TRUE(h.GaugeOf(ch).red);
        EXPECT_EQ(h.GaugeOf(ch).progress, h.GaugeOf(ch).maxValue);
        EXPECT_TRUE(h.ch.OutcomeOf(ch).failed);
    }
    EXPECT_EQ(h.ch.OutcomeOf(3).message, "编程器 3 ：操作超时！");
    EXPECT_EQ(h.ch.OutcomeOf(7).message, "芯片 7 ：操作超时！");
}

// A run of 16 blocks at 2000 ms each only succeeds if every block reply restarts the count.
TEST_F(TimeOut, EachReplyGivesTheOperationItsTimeAgain) {
    test::SetLksPart(h);
    test::FillImages(h);
    rig.Connect();
    sim::UnitModel& unit = rig.Unit(1);
    unit.times.programBlockMs = 2000;  // 200 ticks per block: the run takes far longer than 500
    RunChannelLoop(h, StartProgram);
    // Sixteen block replies 2000 ms apart, plus 10 ms of margin.
    rig.Run(16 * 2000 + 10);
    EXPECT_EQ(LastLine(1), "芯片 ：编程操作成功！");
    EXPECT_FALSE(h.GaugeOf(1).red);

    // Without an answer for 3 s after a program block's reply the operation ends.
    unit.AddFault({.fault = Fault::NoReply, .operation = Operation::ProgramMain, .occurrence = 18});
    RunChannelLoop(h, StartProgram);
    rig.Run(2000);  // block 0's reply: 300 ticks from now on
    // The reply reloaded the count to 300 ticks, which is 3 s, and one tick has run since.
    EXPECT_EQ(h.ch[1].TimeoutTicks, 300 - 1);
    // 2980 ms leaves the count just short of zero; the next 10 ms ends the operation.
    rig.Run(2980);
    EXPECT_EQ(h.ch[1].Busy, 1);
    rig.Run(10);
    EXPECT_EQ(h.ch[1].Busy, 0);
    EXPECT_EQ(LastLine(), "> 09:30:15 芯片 1 ：操作超时！");
}

// Noise every 50 ticks and run reports every 70 reach the channel, yet the time-out still falls
// exactly on the 500th tick. Neither kind of data counts as an answer.
TEST(Tick, NoiseAndRunReportsDoNotKeepAnUnansweredOperationAlive) {
    test::HostFixture f;
    Host& h = f.h();
    test::SetLksPart(h);
    f.Port(1).open = true;
    h.ch[1].Connected = 1;
    StartBlankCheck(h, 1);
    const Bytes noise{0x12, 0x34, 0x56, 0x78};
    const Bytes report = test::Frame(test::RunReport(0x20, 0, 0, 0));
    for (int tick = 1; tick < 500; ++tick) {
        if (tick % 50 == 0) ReceiveData(h, 1, noise.data(), noise.size());
        if (tick % 70 == 0) ReceiveData(h, 1, report.data(), report.size());
        Timer1Timer(h);
    }
    EXPECT_EQ(h.ch[1].Busy, 1);
    Timer1Timer(h);
    EXPECT_EQ(h.ch[1].Busy, 0);
    EXPECT_EQ(h.log.NewestLines().back(), "> 09:30:15 芯片 1 ：操作超时！");
}

// Erase starts with its gauge at 2 and a time-out of 2000 ticks. Ten ticks give 12 and 1990.
TEST(Tick, TimedGaugeCountsTicksAndStopsAtItsMaximum) {
    test::HostFixture f;
    Host& h = f.h();
    test::SetLksPart(h);
    f.Port(2).open = true;
    h.ch[2].Connected = 1;
    StartErase(h, 2);
    for (int i = 0; i < 10; ++i)
        Timer1Timer(h);
    EXPECT_EQ(h.GaugeOf(2).progress, 12);
    EXPECT_EQ(h.ch[2].TimeoutTicks, 1990);
    // With a lower maximum, the next ten ticks would reach 22; the gauge is held at 15.
    h.GaugeOf(2).SetMax(15);
    for (int i = 0; i < 10; ++i)
        Timer1Timer(h);
    EXPECT_EQ(h.GaugeOf(2).progress, 15);
}

}  // namespace
}  // namespace vexlon
