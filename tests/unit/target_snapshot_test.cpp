/*
 * Tests for TakeSnapshot, which reads the main form's controls into the Host's settings, chip and
 * sn fields, and returns false when a numeric field cannot be parsed. Snapshot gathers the
 * thirteen flag and timing values from those places, so that ExpectSnapshot can compare a whole
 * case field by field. Tests select a part first where the family changes defaults, then change
 * controls and take a snapshot. The last tests check that CheckBoxCtrlClick and ChkBoxAutoClick
 * enable the fields they govern.
 */
#include <gtest/gtest.h>

#include <functional>

#include "job/settings_snapshot.h"
#include "target_helpers.h"

namespace vexlon {
namespace {

using test::TargetFixture;

// Read fills this positionally, so the field order here must match the order of its braced list.
struct Snapshot {
    int snFlags, supplyFlags, outputFlags, targetFlags, programFlags;
    int autoDetect, insertSettle, removeSettle, powerUpSettle, powerDownSettle, runTime;
    int countLimitOn;
    std::uint32_t countLimit;
};

// targetFlags and programFlags come from h.chip; every other value comes from h.settings.
Snapshot Read(const Host& h) {
    const ProgSettings& s = h.settings;
    return {s.snFlags,    s.supplyFlags,  s.outputFlags,  h.chip.targetFlags, h.chip.programFlags,
            s.autoDetect, s.insertSettle, s.removeSettle, s.powerUpSettle,    s.powerDownSettle,
            s.runTime,    s.countLimitOn, s.countLimit};
}

void ExpectSnapshot(const Snapshot& got, const Snapshot& want) {
    EXPECT_EQ(got.snFlags, want.snFlags);
    EXPECT_EQ(got.supplyFlags, want.supplyFlags);
    EXPECT_EQ(got.outputFlags, want.outputFlags);
    EXPECT_EQ(got.targetFlags, want.targetFlags);
    EXPECT_EQ(got.programFlags, want.programFlags);
    EXPECT_EQ(got.autoDetect, want.autoDetect);
    EXPECT_EQ(got.insertSettle, want.insertSettle);
    EXPECT_EQ(got.removeSettle, want.removeSettle);
    EXPECT_EQ(got.powerUpSettle, want.powerUpSettle);
    EXPECT_EQ(got.powerDownSettle, want.powerDownSettle);
    EXPECT_EQ(got.runTime, want.runTime);
    EXPECT_EQ(got.countLimitOn, want.countLimitOn);
    EXPECT_EQ(got.countLimit, want.countLimit);
}

TEST(SettingsSnapshot, DefaultsOfEachFamily) {
    struct Case {
        const char* part;
        Snapshot want;
    };
    // The three families differ only in supplyFlags (0x21, 0x00, 0x20) and targetFlags (0x42 on
    // the LKS part). The timings and the count limit, which is off at 0xFFFFFFFF, are the same for
    // all three.
    const Case cases[] = {
        {"CPT2816QN24-A1 ", {0x60, 0x21, 0x00, 0x00, 0x00, 15, 16, 16, 10, 10, 50, 0, 0xFFFFFFFF}},
        {"LKS32MC088R8Tx", {0x60, 0x00, 0x00, 0x42, 0x00, 15, 16, 16, 10, 10, 50, 0, 0xFFFFFFFF}},
        {"FG8590Q48xx", {0x60, 0x20, 0x00, 0x00, 0x00, 15, 16, 16, 10, 10, 50, 0, 0xFFFFFFFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        TargetFixture fx;
        test::SelectPart(fx, c.part);
        ASSERT_TRUE(TakeSnapshot(fx.h()));
        ExpectSnapshot(Read(fx.h()), c.want);
        // The serial fields keep their defaults after a snapshot: four bytes long, off, increment
        // 1, start 0.
        EXPECT_EQ(fx.h().sn.snLength, 4);
        EXPECT_EQ(fx.h().sn.snEnable, 0);
        EXPECT_EQ(fx.h().sn.snIncrement, 1);
        EXPECT_EQ(fx.h().sn.snStart, 0u);
    }
}

// One change from the CPT defaults, and the field it must show in.
TEST(SettingsSnapshot, EachControlReachesItsField) {
    struct Case {
        const char* what;
        std::function<void(MainForm&)> change;
        std::function<int(const Host&)> field;
        int want;
    };
    const auto output = [](const Host& h) { return int{h.settings.outputFlags}; };
    const auto program = [](const Host& h) { return int{h.chip.programFlags}; };
    // The settle and run times are stored scaled down with truncation. Insert and remove divide by
    // 30: 1500 → 50, 310 → 10, and 2000 → 66. Power-up, power-down and run time divide by 10: 2000
    // → 200 and 300 → 30.
    const Case cases[] = {
        {"supply off and reset item 2",
         [](MainForm& f) {
             f.ChkBoxVDD.checked = false;
             f.RadioGrpRST.itemIndex = 2;
         },
         output, 0x12},
        {"run, then run and shut",
         [](MainForm& f) { f.CheckBoxRun.checked = f.ChkBoxRunSHT.checked = true; }, output, 0x84},
        {"blank error, data area, read-out protection",
         [](MainForm& f) {
             f.ChkBoxBlkEr.checked = f.ChkBoxEEP.checked = f.ChkBoxEnROP.checked = true;
         },
         program, 0x91},
        {"3.3 V and no option bytes",
         [](MainForm& f) {
             f.RadioGpVolt.itemIndex = 0;
             f.CheckBoxOpt.checked = false;
         },
         [](const Host& h) { return int{h.settings.supplyFlags}; }, 0x00},
        {"watchdog", [](MainForm& f) { f.ChkBoxEnWDT.checked = true; },
         [](const Host& h) { return int{h.chip.targetFlags}; }, 0x10},
        {"little-endian numbers", [](MainForm& f) { f.SNOrderChk.checked = false; },
         [](const Host& h) { return int{h.settings.snFlags}; }, 0x40},
        {"no chip detection", [](MainForm& f) { f.ChkBoxAuto.checked = false; },
         [](const Host& h) { return int{h.settings.autoDetect}; }, 0},
        {"insert settle 1500 ms", [](MainForm& f) { f.SpinEditIn.value = 1500; },
         [](const Host& h) { return int{h.settings.insertSettle}; }, 50},
        {"insert settle 310 ms", [](MainForm& f) { f.SpinEditIn.value = 310; },
         [](const Host& h) { return int{h.settings.insertSettle}; }, 10},
        {"remove settle 2000 ms", [](MainForm& f) { f.SpinEditOut.value = 2000; },
         [](const Host& h) { return int{h.settings.removeSettle}; }, 66},
        {"power-up settle 2000 ms", [](MainForm& f) { f.SpinEditVddTim.value = 2000; },
         [](const Host& h) { return int{h.settings.powerUpSettle}; }, 200},
        {"power-down settle 300 ms", [](MainForm& f) { f.SpinEditPwdTim.value = 300; },
         [](const Host& h) { return int{h.settings.powerDownSettle}; }, 30},
        {"power-down settle 2000 ms", [](MainForm& f) { f.SpinEditPwdTim.value = 2000; },
         [](const Host& h) { return int{h.settings.powerDownSettle}; }, 200},
        {"run time 2000 ms", [](MainForm& f) { f.SpinEditRTM.value = 2000; },
         [](const Host& h) { return int{h.settings.runTime}; }, 200},
        {"increment 0x10005 keeps 16 bits", [](MainForm& f) { f.GainEdit.text = "0x10005"; },
         [](const Host& h) { return int{h.sn.snIncrement}; }, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TargetFixture fx;
        test::SelectPart(fx, "CPT2816QN24-A1 ");
        c.change(fx.h().form);
        ASSERT_TRUE(TakeSnapshot(fx.h()));
        EXPECT_EQ(c.field(fx.h()), c.want);
    }
}

TEST(SettingsSnapshot, CountLimit) {
    TargetFixture fx;
    Host& h = fx.h();
    h.form.CheckBoxCtrl.checked = true;
    // The click handler alone enables the count field and sets countLimitOn to 15, before any
    // snapshot.
    CheckBoxCtrlClick(h);
    EXPECT_TRUE(h.form.SpinEditNum.enabled);
    EXPECT_EQ(h.settings.countLimitOn, 15);

    h.form.SpinEditNum.value = 500;
    ASSERT_TRUE(TakeSnapshot(h));
    EXPECT_EQ(h.settings.countLimitOn, 15);
    EXPECT_EQ(h.settings.countLimit, 500u);

    // A limit of no parts switches the limit off.
    h.form.SpinEditNum.value = 0;
    // A zero limit also unticks the box and disables the field, so the form agrees with the stored
    // state.
    ASSERT_TRUE(TakeSnapshot(h));
    EXPECT_FALSE(h.form.CheckBoxCtrl.checked);
    EXPECT_FALSE(h.form.SpinEditNum.enabled);
    EXPECT_EQ(h.settings.countLimitOn, 0);
    EXPECT_EQ(h.settings.countLimit, 0u);
}

TEST(SettingsSnapshot, SerialNumberFields) {
    TargetFixture fx;
    Host& h = fx.h();
    h.form.SNEdit1.text = "not a number";  // not read while numbering is off
    ASSERT_TRUE(TakeSnapshot(h));
    EXPECT_EQ(h.sn.snStart, 0u);

    h.form.CheckBoxSN.checked = true;
    // "$1234" is read as hex, giving 0x1234; "7" is read as decimal.
    h.form.SNEdit1.text = "$1234";
    h.form.GainEdit.text = "7";
    ASSERT_TRUE(TakeSnapshot(h));
    EXPECT_EQ(h.sn.snEnable, 15);
    EXPECT_EQ(h.sn.snStart, 0x1234u);
    EXPECT_EQ(h.sn.snIncrement, 7);
}

TEST(SettingsSnapshot, AFieldThatIsNotANumberStopsTheCommand) {
    struct Case {
        const char* gain;
        const char* start;
        const char* message;
    };
    // In the first case the increment fails and in the second the start fails; each message quotes
    // the bad text.
    const Case cases[] = {
        {"0xZZ", "0x00000001", "'0xZZ' is not a valid integer value"},
        {"0x01", "12a", "'12a' is not a valid integer value"},
    };
    for (const Case& c : cases) {
        TargetFixture fx;
        Host& h = fx.h();
        h.form.CheckBoxSN.checked = true;
        h.form.GainEdit.text = c.gain;
        h.form.SNEdit1.text = c.start;
        // With the supply off, outputFlags becomes 0x10. This shows that the output flags are
        // stored before the failing field is parsed.
        h.form.ChkBoxVDD.checked = false;
        EXPECT_FALSE(TakeSnapshot(h));
        ASSERT_EQ(fx.dialogs.boxes.size(), 1u);
        EXPECT_EQ(fx.dialogs.boxes[0].text, c.message);
        EXPECT_EQ(fx.dialogs.boxes[0].icon, BoxIcon::Error);
        EXPECT_EQ(h.settings.outputFlags, 0x10);  // the steps before it have been taken
    }
}

TEST(SettingsSnapshot, ChipDetectionEnablesSettleFields) {
    TargetFixture fx;
    MainForm& f = fx.h().form;
    // Off comes first, so the second pass proves the handler turns the fields back on.
    for (bool on : {false, true}) {
        f.ChkBoxAuto.checked = on;
        ChkBoxAutoClick(fx.h());
        EXPECT_EQ(f.SpinEditIn.enabled, on);
        EXPECT_EQ(f.SpinEditOut.enabled, on);
    }
}

}  // namespace
}  // namespace vexlon
