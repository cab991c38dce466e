// The window's 10-ms tick runs while it has work: while a channel is busy, and once after an
// event of a port to show what the event changed. At rest, with every unit connected, it stops.
#include <gtest/gtest.h>
#include <QComboBox>
#include <QToolButton>

#include "channel/transport.h"
#include "real_window.h"
#include "unit_bench.h"
#include "wait_for.h"

namespace vexlon {
namespace {

using test::DialogDriver;
using test::WaitFor;

class Tick : public test::RealWindow {
  protected:
    bool AnyBusy() {
        for (int ch = 1; ch <= kMaxChannels; ++ch)
            if (f.h().ch[ch].Busy) return true;
        return false;
    }
    bool Resting() {
        return WaitFor([&] { return !window->Ticking(); }, 5000);
    }
};

TEST_F(Tick, RestsWhileEveryChannelIsIdleAndWakesForAPortEventAndAStart) {
    test::UnitRig rig(f, 8);
    Show(8);
    rig.Pump();
    ASSERT_EQ(f.h().ch.DevicesFound, 8);
    EXPECT_TRUE(Resting());

    // A unit pulled while the tick rests: the port list loses its port all the same.
    Hangup(f.h(), 8);
    EXPECT_TRUE(window->Ticking());
    EXPECT_TRUE(WaitFor([&] { return Find<QComboBox>("ComboBoxCOM")->count() == 7; }, 5000));
    EXPECT_TRUE(Resting());

    // A command that starts an operation has the tick running when it returns.
    ChoosePart("RadioButtonCPT", 0);
    DialogDriver::Click(Find<QToolButton>("SpdBtnBlankChk"));
    ASSERT_TRUE(AnyBusy());
    EXPECT_TRUE(window->Ticking());
    for (int i = 0; i < 400 && AnyBusy(); ++i)
        rig.Run(50);
    ASSERT_FALSE(AnyBusy());
    EXPECT_TRUE(Resting());
}

}  // namespace
}  // namespace vexlon
