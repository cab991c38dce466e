/*
 * Checks that SaveJobControls writes the job controls of a MainForm into a fixed-size record and
 * that RestoreJobControls puts them back into another form. RestoreJobControls returns what it
 * refused. That return is empty when everything was restored, or the single kNoJobControls entry
 * when the record as a whole is rejected. Otherwise it holds one line per control whose stored
 * value it cannot take. ChangedForm provides a form that differs from the design in every compared
 * control, and ExpectSameControls compares all of those controls.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "host/main_form.h"
#include "project/project_settings.h"

namespace vexlon {
namespace {

// A window whose job controls all differ from their design values.
MainForm ChangedForm() {
    MainForm f;
    f.ChkBoxBlkEr.checked = true;
    f.ChkBoxEnROP.checked = true;
    f.ChkBoxEEP.checked = true;
    f.ChkBoxEnWDT.checked = true;
    f.CheckBoxOpt.checked = true;
    f.CheckBoxSN.checked = true;
    f.SNOrderChk.checked = false;
    f.ChkBoxPCSN.checked = true;
    f.ChkBoxSNDP.checked = true;
    f.CheckBoxCtrl.checked = true;
    f.ChkBoxAuto.checked = false;
    f.ChkBoxRunSHT.checked = true;
    f.ChkBoxVDD.checked = false;
    f.CheckBoxRun.checked = true;
    f.RadioGpVolt.itemIndex = 1;
    f.RadioGroupBitF.itemIndex = 1;
    f.RadioGrpRST.itemIndex = 2;
    f.SpinEditNum.value = 999999999;
    f.SpinEditIn.value = 1500;
    f.SpinEditOut.value = 310;
    f.SpinEditVddTim.value = 2000;
    f.SpinEditPwdTim.value = 10;
    f.SpinEditRTM.value = 730;
    f.SNEdit1.text = "4294967295";
    f.GainEdit.text = "$10";
    f.AddrEdit.text = "0x0000FF00";
    return f;
}

// Compares values only; the tests check enabled states themselves.
void ExpectSameControls(const MainForm& a, const MainForm& b) {
    EXPECT_EQ(a.ChkBoxBlkEr.checked, b.ChkBoxBlkEr.checked);
    EXPECT_EQ(a.ChkBoxEnROP.checked, b.ChkBoxEnROP.checked);
    EXPECT_EQ(a.ChkBoxEEP.checked, b.ChkBoxEEP.checked);
    EXPECT_EQ(a.ChkBoxEnWDT.checked, b.ChkBoxEnWDT.checked);
    EXPECT_EQ(a.CheckBoxOpt.checked, b.CheckBoxOpt.checked);
    EXPECT_EQ(a.CheckBoxSN.checked, b.CheckBoxSN.checked);
    EXPECT_EQ(a.SNOrderChk.checked, b.SNOrderChk.checked);
    EXPECT_EQ(a.ChkBoxPCSN.checked, b.ChkBoxPCSN.checked);
    EXPECT_EQ(a.ChkBoxSNDP.checked, b.ChkBoxSNDP.checked);
    EXPECT_EQ(a.CheckBoxCtrl.checked, b.CheckBoxCtrl.checked);
    EXPECT_EQ(a.ChkBoxAuto.checked, b.ChkBoxAuto.checked);
    EXPECT_EQ(a.ChkBoxRunSHT.checked, b.ChkBoxRunSHT.checked);
    EXPECT_EQ(a.ChkBoxVDD.checked, b.ChkBoxVDD.checked);
    EXPECT_EQ(a.CheckBoxRun.checked, b.CheckBoxRun.checked);
    EXPECT_EQ(a.RadioGpVolt.itemIndex, b.RadioGpVolt.itemIndex);
    EXPECT_EQ(a.RadioGroupBitF.itemIndex, b.RadioGroupBitF.itemIndex);
    EXPECT_EQ(a.RadioGrpRST.itemIndex, b.RadioGrpRST.itemIndex);
    EXPECT_EQ(a.SpinEditNum.value, b.SpinEditNum.value);
    EXPECT_EQ(a.SpinEditIn.value, b.SpinEditIn.value);
    EXPECT_EQ(a.SpinEditOut.value, b.SpinEditOut.value);
    EXPECT_EQ(a.SpinEditVddTim.value, b.SpinEditVddTim.value);
    EXPECT_EQ(a.SpinEditPwdTim.value, b.SpinEditPwdTim.value);
    EXPECT_EQ(a.SpinEditRTM.value, b.SpinEditRTM.value);
    EXPECT_EQ(a.SNEdit1.text, b.SNEdit1.text);
    EXPECT_EQ(a.GainEdit.text, b.GainEdit.text);
    EXPECT_EQ(a.AddrEdit.text, b.AddrEdit.text);
}

TEST(JobControls, RoundTripRestoresEveryControlAndItsReactions) {
    const MainForm saved = ChangedForm();
    std::array<std::uint8_t, kJobControlsSize> record{};
    SaveJobControls(saved, record.data());

    MainForm restored;
    ASSERT_TRUE(RestoreJobControls(record.data(), restored).empty());
    ExpectSameControls(restored, saved);
    // Enabled states are not stored but follow from the restored check boxes. The changed form
    // enables SNEdit1, ChkBoxPCSN and SpinEditNum and disables SpinEditIn.
    EXPECT_TRUE(restored.SNEdit1.enabled);
    EXPECT_TRUE(restored.ChkBoxPCSN.enabled);
    EXPECT_TRUE(restored.SpinEditNum.enabled);
    EXPECT_FALSE(restored.SpinEditIn.enabled);

    // And back to the design values.
    const MainForm designed;
    // The same record buffer and form are reused, so restoring over the changed form must set
    // every control back, not only the ones that differ from design.
    SaveJobControls(designed, record.data());
    ASSERT_TRUE(RestoreJobControls(record.data(), restored).empty());
    ExpectSameControls(restored, designed);
    EXPECT_FALSE(restored.SNEdit1.enabled);
    EXPECT_FALSE(restored.SpinEditNum.enabled);
    EXPECT_TRUE(restored.SpinEditOut.enabled);
}

// Each of the four records fails as a whole: it yields only kNoJobControls and leaves the form at
// its design values.
TEST(JobControls, InvalidRecordsChangeNothingAndAreNamed) {
    std::array<std::uint8_t, kJobControlsSize> good{};
    SaveJobControls(ChangedForm(), good.data());

    std::vector<std::pair<const char*, std::array<std::uint8_t, kJobControlsSize>>> cases;
    // An all-zero record, as in a buffer that was never saved to.
    cases.push_back({"no record", {}});
    auto r = good;
    r[4] = 2;  // a version this program does not know
    cases.push_back({"version", r});
    r = good;
    r[7 + 3] ^= 1;  // a check box value, check value not matching
    cases.push_back({"check value", r});
    r = good;
    r[5] = 250;  // payload length beyond what was written
    cases.push_back({"length", r});
    for (auto& [name, bytes] : cases) {
        MainForm form;
        EXPECT_EQ(RestoreJobControls(bytes.data(), form), std::vector<std::string>{kNoJobControls})
            << name;
        ExpectSameControls(form, MainForm{});
    }
}

// Values a control cannot hold, in a record that is otherwise well formed: those controls keep
// their values and are named with what they refused; every other control is restored.
TEST(JobControls, ValuesTheControlsCannotHoldAreNamedOneByOne) {
    // SpinEditIn's value 20 lies below its range of 300 to 1500, and GainEdit's text exceeds four
    // characters. Both are written as they are and refused only when restored.
    MainForm odd = ChangedForm();
    odd.SpinEditIn.value = 20;
    odd.GainEdit.text = "0x0010";  // six characters in a field of four
    std::array<std::uint8_t, kJobControlsSize> r{};
    SaveJobControls(odd, r.data());
    MainForm form;
    const std::vector<std::string> refused = RestoreJobControls(r.data(), form);
    // Each refusal names the control by its label and name. The vector comparison also fixes their
    // order.
    EXPECT_EQ(refused, (std::vector<std::string>{
                           "芯片放入稳定时间(ms) (SpinEditIn): 20 is outside 300 to 1500",
                           "序列号增量 (GainEdit): \"0x0010\" is longer than 4 characters"}));
    // The two refused controls keep their design values, and every other control matches the
    // changed form.
    MainForm expected = ChangedForm();
    expected.SpinEditIn.value = MainForm{}.SpinEditIn.value;
    expected.GainEdit.text = MainForm{}.GainEdit.text;
    ExpectSameControls(form, expected);
    EXPECT_TRUE(form.SNEdit1.enabled);  // the reactions of the restored check boxes
}

}  // namespace
}  // namespace vexlon
