// The host's automatic run against simulated units: its stages, their lines, the blank-check
// branches and a failure in each stage.
#include <gtest/gtest.h>

#include <cstring>

#include "channel/dispatch.h"
#include "channel/operation.h"
#include "channel_bench.h"

namespace vexlon {
namespace {

using sim::Fault;
using sim::FaultPlan;
using sim::Operation;
using Strings = std::vector<std::string>;

// Each test starts from the LKS part with 64 KB of flash and a 1-KB data area, distinct buffer
// contents, data-area writing on and units connected; the log is cleared after Connect so Lines
// holds only the run's own lines.
class AutoRun : public test::ChannelBench {
  protected:
    void SetUp() override {
        test::SetLksPart(h);
        test::FillImages(h);
        h.settings.eepWriteAllowed = 1;
        rig.Connect();
        h.log.Clear();
    }
    // RunChannelLoop sends the first requests and Pump delivers replies until every unit is quiet,
    // so a run with no timed wait finishes without time passing.
    void Auto() {
        RunChannelLoop(h, StartAutoProgram);
        rig.Pump();
    }
    // The 64 KB and 1024 bytes match SetLksPart's default flash and data area.
    bool ChipHoldsTheJob(int ch) {
        const sim::SimChip& chip = rig.Unit(ch).chip();
        return std::memcmp(chip.flash(), h.images.image.data(), 64 * 1024) == 0 &&
               std::memcmp(chip.data(), h.images.nvm.data(), 1024) == 0;
    }
};

TEST_F(AutoRun, GoodRunWithDataAreaWritesItsLinesInOrder) {
    Auto();
    EXPECT_EQ(Lines(1), (Strings{"芯片查空......", "芯片 ：芯片为空！", "芯片 ：开始芯片编程...",
                                 "芯片 ：写EEP Data！", "芯片 ：编程操作成功！",
                                 "芯片 ：开始Flash数据校验......", "芯片 ：Flash数据校验成功！",
                                 "芯片 ：开始EEP数据校验......", "芯片 ：EEP数据校验成功！"}));
    EXPECT_EQ(h.ch.OnlineCounter, 1u);
    EXPECT_EQ(h.form.StatusBar1[3], "联机计数器：1");
    EXPECT_EQ(h.ch[1].Busy, 0);
    EXPECT_EQ(h.ch[1].OpCode, opIdle);
    EXPECT_FALSE(h.GaugeOf(1).red);
    EXPECT_TRUE(ChipHoldsTheJob(1));
    const sim::UnitModel& unit = rig.Unit(1);
    // 64 KB in 16 program and 16 read operations means 4 KB a block.
    EXPECT_EQ(unit.Count(Operation::ProgramMain), 16u);
    EXPECT_EQ(unit.Count(Operation::ProgramEep), 1u);
    EXPECT_EQ(unit.Count(Operation::ReadMain), 16u);
    EXPECT_EQ(unit.Count(Operation::ReadEep), 1u);
    EXPECT_EQ(unit.Count(Operation::Erase), 0u);
}

TEST_F(AutoRun, CompletedRunsAdvanceTheSerialNumber) {
    h.form.CheckBoxSN.checked = true;
    h.form.ChkBoxPCSN.checked = true;
    h.sn.snStart = 0x100;
    h.sn.snIncrement = 3;
    Auto();
    // With increment 3, one completed run moves 0x100 to 0x103.
    EXPECT_EQ(h.sn.snStart, 0x103u);
    // The second run fails in flash verification, so the counter stays at 1.
    rig.Unit(1).AddFault(
        {.fault = Fault::Status, .operation = Operation::ReadMain, .status = 0x40});
    Auto();
    EXPECT_EQ(h.ch.OnlineCounter, 1u);
    EXPECT_EQ(h.sn.snStart, 0x103u);  // a failed run does not use up a number
}

TEST_F(AutoRun, DataAreaIsVerifiedAgainstTheNvmBufferWithinThePartOnly) {
    Auto();
    h.log.Clear();
    // Index 1023 is the last byte of the area ending at 0x3FF; 1024 lies beyond it, and
    // verification passes again once only that byte differs.
    h.images.nvm[1023] ^= 0x01;
    h.images.nvm[1024] ^= 0x01;  // beyond the part's 1-KB data area: never compared
    RunChannelLoop(h, StartVerify);
    rig.Pump();
    ASSERT_EQ(f.dialogs.boxes.size(), 1u);
    // nvm[1023] was filled as 0xA0 ^ 0xFF = 0x5F, which the chip holds; the flipped low bit makes
    // the buffer 0x5E.
    EXPECT_EQ(f.dialogs.boxes[0].text, "Chip 1:Buffer Address 0x000003ff = 0x5e, Chip = 0x5f");
    EXPECT_EQ(LastLine(1), "数据校验错误！");
    h.images.nvm[1023] ^= 0x01;
    RunChannelLoop(h, StartVerify);
    rig.Pump();
    EXPECT_EQ(LastLine(1), "芯片 ：EEP数据校验成功！");
}

TEST_F(AutoRun, OptionBytesAreTheLastStageOfAPartWithoutDataArea) {
    test::SetCptPart(h);
    h.settings.eepWriteAllowed = 0;  // the data-area option is not offered for this part
    h.settings.writeOptionBytes = 1;
    // A byte other than the 0xFF fill, so the comparison shows the unit got the host's option
    // area.
    h.chip.optionArea[8] = 0x5A;
    Auto();
    EXPECT_EQ(Lines(1), (Strings{"芯片查空......", "芯片 ：芯片为空！", "芯片 ：开始芯片编程...",
                                 "芯片 ：编程操作成功！", "芯片 ：开始Flash数据校验......",
                                 "芯片 ：Flash数据校验成功！", "芯片 ：写Option Byte......",
                                 "芯片 ：写Option Byte操作成功！"}));
    EXPECT_EQ(h.ch.OnlineCounter, 1u);
    EXPECT_EQ(rig.Unit(1).chip().optionBytes(), h.chip.optionArea);
}

// One blank-check answer: the chip's state, an optional forced status, whether the check starts
// the automatic run or runs alone, and what follows.
struct BlankCase {
    const char* name;
    sim::ChipState state;
    std::uint8_t forcedStatus;  // 0: the chip's own answer
    bool automatic;
    Strings lines;   // the channel's lines, the starter's first
    bool red;        // gauge at the end (or while erasing)
    int eraseTicks;  // 0: no erase follows
};

void PrintTo(const BlankCase& c, std::ostream* os) {
    *os << c.name;
}

class BlankCheck : public AutoRun, public ::testing::WithParamInterface<BlankCase> {};

TEST_P(BlankCheck, AnswerDecidesTheNextStep) {
    const BlankCase& c = GetParam();
    sim::UnitModel& unit = rig.Unit(1);
    unit.chip().Insert(c.state);
    if (c.forcedStatus)
        unit.AddFault(
            {.fault = Fault::Status, .operation = Operation::BlankCheck, .status = c.forcedStatus});
    // A 50-ms erase outlasts Pump, so a case with eraseTicks is still erasing afterwards; Run(60)
    // then moves time past it.
    unit.times.eraseMs = 50;  // the run waits in its erase stage
    RunChannelLoop(h, c.automatic ? StartAutoProgram : StartBlankCheck);
    rig.Pump();
    EXPECT_EQ(Lines(1), c.lines);
    // The erase timeout set on the channel is also the gauge's maximum: 3000 ticks after a
    // not-blank answer, 500 after a protected one.
    if (c.eraseTicks) {
        EXPECT_EQ(h.ch[1].OpCode, opErase);
        EXPECT_EQ(h.ch[1].TimeoutTicks, c.eraseTicks);
        EXPECT_EQ(h.GaugeOf(1).maxValue, c.eraseTicks);
        rig.Run(60);
        EXPECT_EQ(h.ch.OnlineCounter, 1u);
        EXPECT_EQ(LastLine(1), "芯片 ：EEP数据校验成功！");
    } else {
        EXPECT_EQ(h.ch[1].Busy, 0);
        EXPECT_EQ(unit.Count(Operation::Erase), 0u);
        EXPECT_EQ(h.GaugeOf(1).red, c.red);
        EXPECT_EQ(h.ch.OutcomeOf(1).failed, c.red);
        // A failed standalone check takes its last channel line as the outcome message.
        if (c.red) {
            EXPECT_EQ(h.ch.OutcomeOf(1).message, c.lines.back());
        }
    }
}

// DoneAloneIsBlank inserts a programmed chip, so its blank line comes from the forced status 0x06
// and not from the chip; on a blank chip the same status lets the automatic run go through every
// stage.
INSTANTIATE_TEST_SUITE_P(
    Answers, BlankCheck,
    ::testing::Values(BlankCase{"NotBlankInAutoRunIsErased",
                                sim::ChipState::Programmed,
                                0,
                                true,
                                {"芯片查空......", "芯片 ：芯片不为空！", "芯片 ：芯片擦除......"},
                                false,
                                3000},
                      BlankCase{"ReadProtectedInAutoRunIsErased",
                                sim::ChipState::ReadProtected,
                                0,
                                true,
                                {"芯片查空......", "芯片 ：芯片已保护，擦除芯片..."},
                                false,
                                500},
                      BlankCase{"WriteProtectedInAutoRunIsErased",
                                sim::ChipState::WriteProtected,
                                0,
                                true,
                                {"芯片查空......", "芯片 ：芯片已保护，擦除芯片..."},
                                false,
                                500},
                      BlankCase{"DoneInAutoRunIsBlank",
                                sim::ChipState::Blank,
                                0x06,
                                true,
                                {"芯片查空......", "芯片 ：芯片为空！", "芯片 ：开始芯片编程...",
                                 "芯片 ：写EEP Data！", "芯片 ：编程操作成功！",
                                 "芯片 ：开始Flash数据校验......", "芯片 ：Flash数据校验成功！",
                                 "芯片 ：开始EEP数据校验......", "芯片 ：EEP数据校验成功！"},
                                false,
                                0},
                      BlankCase{"NotBlankAloneEndsRedWithoutStatusLine",
                                sim::ChipState::Programmed,
                                0,
                                false,
                                {"芯片查空......", "芯片 ：芯片不为空！"},
                                true,
                                0},
                      BlankCase{"ReadProtectedAloneIsReported",
                                sim::ChipState::ReadProtected,
                                0,
                                false,
                                {"芯片查空......", "芯片已被读保护！"},
                                true,
                                0},
                      BlankCase{"DoneAloneIsBlank",
                                sim::ChipState::Programmed,
                                0x06,
                                false,
                                {"芯片查空......", "芯片 ：芯片为空！"},
                                false,
                                0}),
    [](const auto& param) { return std::string(param.param.name); });

// The flag does not hold back the host's automatic run: the programmed chip is erased once and the
// run completes.
TEST_F(AutoRun, NotBlankIsErasedEvenWhenTheUnitWouldStop) {
    h.chip.programFlags = 0x01;  // "非空报错退出" rules only the unit's own runs
    rig.Unit(1).chip().Insert(sim::ChipState::Programmed);
    Auto();
    EXPECT_EQ(rig.Unit(1).Count(Operation::Erase), 1u);
    EXPECT_EQ(h.ch.OnlineCounter, 1u);
}

// A fault in one stage: occurrence picks which call of that stage fails, and notReached is a later
// stage the run must never start.
struct StageFailure {
    const char* name;
    Operation stage;
    std::uint32_t occurrence;
    FaultPlan fault;
    std::string line;
    Operation notReached;
};

void PrintTo(const StageFailure& c, std::ostream* os) {
    *os << c.name;
}

class FailureInAStage : public AutoRun, public ::testing::WithParamInterface<StageFailure> {};

TEST_P(FailureInAStage, EndsTheRunWithItsMessage) {
    const StageFailure& c = GetParam();
    sim::UnitModel& unit = rig.Unit(1);
    unit.chip().Insert(sim::ChipState::Programmed);  // so that the erase stage runs
    // The case's stage and occurrence overwrite those of its plan, so StatusFault gives only the
    // fault kind and status.
    FaultPlan plan = c.fault;
    plan.operation = c.stage;
    plan.occurrence = c.occurrence;
    unit.AddFault(plan);
    Auto();
    EXPECT_EQ(LastLine(1), c.line);
    EXPECT_EQ(h.ch[1].Busy, 0);
    EXPECT_EQ(h.ch[1].OpCode, opIdle);
    // Any stage failure leaves the channel idle with a red gauge and no completed run.
    EXPECT_TRUE(h.GaugeOf(1).red);
    EXPECT_EQ(h.ch.OnlineCounter, 0u);
    EXPECT_EQ(unit.Count(c.notReached), 0u);
}

FaultPlan StatusFault(std::uint8_t code) {
    return {.fault = Fault::Status, .status = code};
}

// ProgramMain fails on its third block and VerifyMain on its fifth read, so failures part-way
// through a transfer are covered; the last two cases spoil the reply itself rather than its
// status.
INSTANTIATE_TEST_SUITE_P(
    Stages, FailureInAStage,
    ::testing::Values(StageFailure{"BlankCheck", Operation::BlankCheck, 1, StatusFault(0x0B),
                                   "芯片没有响应！", Operation::Erase},
                      StageFailure{"Erase", Operation::Erase, 1, StatusFault(0x45),
                                   "命令执行错误！", Operation::ProgramMain},
                      StageFailure{"ProgramMain", Operation::ProgramMain, 3, StatusFault(0x2C),
                                   "Flash Memory错误！", Operation::ProgramEep},
                      StageFailure{"ProgramEep", Operation::ProgramEep, 1, StatusFault(0x2D),
                                   "写EEP/OTP数据错误！", Operation::ReadMain},
                      StageFailure{"VerifyMain", Operation::ReadMain, 5, StatusFault(0x40),
                                   "命令执行超时！", Operation::ReadEep},
                      StageFailure{"VerifyEep", Operation::ReadEep, 1, StatusFault(0x07),
                                   "操作失败！错误代码: 07(0x07)！", Operation::WriteOptionBytes},
                      StageFailure{"WrongCheckValue",
                                   Operation::ProgramMain,
                                   2,
                                   {.fault = Fault::WrongCheck},
                                   "数据包校验错误！",
                                   Operation::ReadMain},
                      StageFailure{"BrokenFrame",
                                   Operation::ReadMain,
                                   2,
                                   {.fault = Fault::BrokenFrame},
                                   "数据包错误！",
                                   Operation::ReadEep}),
    [](const auto& param) { return std::string(param.param.name); });

// An option-byte failure ends the CPT run with its own line and is not counted as completed.
TEST_F(AutoRun, OptionByteFailureEndsWithoutCompletion) {
    test::SetCptPart(h);
    h.settings.eepWriteAllowed = 0;
    h.settings.writeOptionBytes = 1;
    rig.Unit(1).AddFault(
        {.fault = Fault::Status, .operation = Operation::WriteOptionBytes, .status = 0x4F});
    Auto();
    EXPECT_EQ(LastLine(1), "写Option Byte出错！");
    EXPECT_EQ(h.ch.OnlineCounter, 0u);
}

class EightUnits : public test::ChannelBench {
  protected:
    // Asks the bench for eight units, one per channel.
    EightUnits() : ChannelBench(8) {}
};

TEST_F(EightUnits, AllChannelsRunAtOnceAndOneFailureStaysOnItsChannel) {
    test::SetLksPart(h);
    test::FillImages(h);
    h.settings.eepWriteAllowed = 1;
    rig.Connect();
    // Unit 5 fails on its second flash block write while the others run to the end.
    rig.Unit(5).AddFault({.fault = Fault::Status,
                          .operation = Operation::ProgramMain,
                          .occurrence = 2,
                          .status = 0x2C});
    RunChannelLoop(h, StartAutoProgram);
    // Every channel has its first request out before any reply is handled.
    for (int ch = 1; ch <= 8; ++ch)
        EXPECT_EQ(h.ch[ch].Busy, 1) << ch;
    rig.Pump();
    // Seven completed runs: every channel but 5.
    EXPECT_EQ(h.ch.OnlineCounter, 7u);
    for (int ch = 1; ch <= 8; ++ch) {
        EXPECT_EQ(h.ch[ch].Busy, 0) << ch;
        EXPECT_EQ(h.GaugeOf(ch).red, ch == 5) << ch;
        EXPECT_EQ(LastLine(ch), ch == 5 ? "Flash Memory错误！" : "芯片 ：EEP数据校验成功！") << ch;
        const sim::SimChip& chip = rig.Unit(ch).chip();
        // Flash matches the image on every unit except 5, whose programming stopped part-way.
        EXPECT_EQ(std::memcmp(chip.flash(), h.images.image.data(), 64 * 1024) == 0, ch != 5) << ch;
    }
}

}  // namespace
}  // namespace vexlon
