// A channel-1 read asked for while channel 1 runs an automatic run must not take the run over.
#include <gtest/gtest.h>

#include "app/commands.h"
#include "app/set_address_form.h"
#include "channel/dispatch.h"
#include "channel_bench.h"

namespace vexlon {
namespace {

using sim::Operation;

// Checks that channel-1 reads asked for during an automatic run never reach the unit, while the
// same read on an idle channel still does. The modal address dialog is scripted to press OK, so
// ReadAddress1Click runs without a user and has no dialog to wait on.
class ChannelOneReads : public test::ChannelBench {
  protected:
    void SetUp() override {
        test::SetLksPart(h);
        test::FillImages(h);
        rig.Connect();
        f.dialogs.modalScripts["TSetAddressForm"] = [this](ModalForm& m) {
            static_cast<TSetAddressForm&>(m).BitBtnOKClick(h);
        };
    }
};

TEST_F(ChannelOneReads, ReadsDuringAnAutomaticRunLeaveTheRunToFinish) {
    RunChannelLoop(h, StartAutoProgram);
    // Six single pump steps leave channel 1 in the middle of programming, which the next line
    // asserts.
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(rig.PumpOnce());  // well into programming
    ASSERT_EQ(h.ch[1].OpCode, opProgram);
    ReadDU32diChipID1Click(h);
    ReadOptionByte1Click(h);
    ReadAddress1Click(h);
    ReadChipMemory1Click(h);
    rig.Pump();
    // The run still completes once and ends with its own last line, and none of the three read
    // requests was sent.
    EXPECT_EQ(h.ch.OnlineCounter, 1u);
    EXPECT_EQ(LastLine(1), "芯片 ：Flash数据校验成功！");
    EXPECT_EQ(rig.Unit(1).Count(Operation::ReadChipId), 0u);
    EXPECT_EQ(rig.Unit(1).Count(Operation::ReadOptionBytes), 0u);
    EXPECT_EQ(rig.Unit(1).Count(Operation::ReadAddress), 0u);
}

// On an idle channel the same click sends exactly one chip-ID request, and the log line starts
// with the UID text.
TEST_F(ChannelOneReads, ChipIdOnAnIdleChannelStillRuns) {
    ReadDU32diChipID1Click(h);
    rig.Pump();
    EXPECT_EQ(rig.Unit(1).Count(Operation::ReadChipId), 1u);
    EXPECT_EQ(LastLine(1).rfind("芯片 ：UID=", 0), 0u);
}

}  // namespace
}  // namespace vexlon
