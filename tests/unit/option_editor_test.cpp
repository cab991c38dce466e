/*
 * Drives the option-byte editor through ButtonOptClick with scripted operator actions on its modal
 * form, then checks the chip's option area and the two dump lines written to the log. SetUp gives
 * each test the same area, all 0xFF except bytes 10, 11, 14 and 15, and a chosen part; Run must
 * install the form's script before the click that shows it.
 */
#include <gtest/gtest.h>

#include "host_fixture.h"
#include "job/option_bytes.h"
#include "target/opt_form.h"

namespace vexlon {
namespace {

class OptionEditor : public ::testing::Test {
  protected:
    test::HostFixture f;
    void SetUp() override {
        // The area as the CPT and FG set-ups leave it.
        auto& a = f.host->chip.optionArea;
        a.fill(0xFF);
        a[10] = a[11] = a[14] = a[15] = 0x00;
        f.host->chip.chipSelected = true;
        f.host->form.MCUNameEdit.text = "CPT2816QN24-A1 ";
    }
    // Runs the editor with the given operator actions and returns the two dump lines.
    std::vector<std::string> Run(std::function<void(CfgCPTxOptForm&)> actions) {
        f.dialogs.modalScripts["CfgCPTxOptForm"] = [actions](ModalForm& m) {
            actions(static_cast<CfgCPTxOptForm&>(m));
        };
        ButtonOptClick(f.h());
        const auto& lines = f.host->log.NewestLines();
        // The newest two log lines are the setting and buffer dumps; the buffer line shows area
        // bytes 8..15, which is why SetUp's zeros at 10, 11, 14 and 15 read ff ff 00 00 ff ff 00
        // 00.
        return {lines[lines.size() - 2], lines.back()};
    }
};

TEST_F(OptionEditor, UntouchedAreaDumpsFamilyValues) {
    auto lines = Run([](CfgCPTxOptForm& form) { form.BitBtnOKClick(); });
    EXPECT_EQ(lines[0], "> 09:30:15 Option Byte Setting: ff ff ff ff ");
    EXPECT_EQ(lines[1], "> 09:30:15 Option Byte Buffer: ff ff 00 00 ff ff 00 00 ");
    EXPECT_EQ(f.host->optForm.caption, "CPT2816QN24-A1  Option Byte Setup");
}

TEST_F(OptionEditor, ClearingOneBitKeepsItsComplement) {
    std::string bitText;
    auto lines = Run([&](CfgCPTxOptForm& form) {
        form.SelectBit(1, 0);
        form.N03Click();
        bitText = form.BitText(1, 0);
        EXPECT_EQ(form.ValueText(1), "0xfe");
        form.BitBtnOKClick();
    });
    EXPECT_EQ(bitText, "Bit0=0");
    EXPECT_EQ(f.host->chip.optionArea[9], 0xFE);
    // Clearing bit 0 of byte 9 sets bit 0 of byte 11, two places on, so the pair stays
    // complementary.
    EXPECT_EQ(f.host->chip.optionArea[11], 0x01);
    EXPECT_EQ(lines[1], "> 09:30:15 Option Byte Buffer: ff fe 00 01 ff ff 00 00 ");
}

TEST_F(OptionEditor, ClearAllThenCancelRestoresThenOkKeeps) {
    auto before = f.host->chip.optionArea;
    Run([](CfgCPTxOptForm& form) {
        form.ButtonA0Click();
        form.BitBtnNGClick();
    });
    // Cancel leaves the area as it was before the click, even after Clear All.
    EXPECT_EQ(f.host->chip.optionArea, before);
    auto lines = Run([](CfgCPTxOptForm& form) {
        form.ButtonA0Click();
        form.BitBtnOKClick();
    });
    EXPECT_EQ(lines[1], "> 09:30:15 Option Byte Buffer: 00 00 ff ff 00 00 ff ff ");
    EXPECT_EQ(f.host->chip.optionArea[16], 0xFF);  // beyond the block nothing changes
}

TEST_F(OptionEditor, NothingWithoutAChosenPart) {
    // Without a chosen part the click shows no form and logs nothing.
    f.host->chip.chipSelected = false;
    ButtonOptClick(f.h());
    EXPECT_TRUE(f.dialogs.modalShown.empty());
    EXPECT_TRUE(f.host->log.NewestLines().empty());
}

}  // namespace
}  // namespace vexlon
