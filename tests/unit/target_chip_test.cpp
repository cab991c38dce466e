/*
 * Checks the chip catalogue and what confirming a part does. PartNames lists a vendor group's
 * names in index order. FindPart matches a name exactly, including trailing blanks.
 * test::SelectPart confirms a part, which copies the catalogue entry into SelectedChip, runs the
 * family set-up and updates the window and log. Other tests cover the dialog's first opening,
 * closing it without OK, reconfirming the same part, and ResetChipDefaults.
 */
#include <gtest/gtest.h>

#include "job/chip_selection.h"
#include "job/image_buffers.h"
#include "target/chip_catalogue.h"
#include "target_helpers.h"

namespace vexlon {
namespace {

using test::TargetFixture;

// One expected outcome per part: index is the position in PartNames(group), eepLabel the data-area
// caption, and voltItem the voltage radio index after set-up.
struct PartCase {
    const char* name;
    int group, index, familyCode, flashKB, eepSize;
    int sectorSize, sectorCount;
    std::uint32_t flashStart, flashEnd, eepStart, eepEnd;
    const char* eepLabel;
    int targetFlags, familyFlags, voltItem;
};

// Catalogue entry and family set-up together: what the part record and the window hold after
// the part is confirmed.
const PartCase kParts[] = {
    {"LKS32MC089K6Qx", 0, 15, 0x00, 32, 1024, 1024, 32, 0, 0x7FFF, 0, 0x3FF, "1024Byte", 0x42, 0,
     0},
    {"LKS32MC088R8Tx", 0, 10, 0x00, 64, 1024, 1024, 64, 0, 0xFFFF, 0, 0x3FF, "1024Byte", 0x42, 0,
     0},
    {"LKS32MC088C6Tx ", 0, 0, 0x00, 32, 1024, 1024, 32, 0, 0x7FFF, 0, 0x3FF, "1024Byte", 0x42, 0,
     0},
    {"LKS32MC089R8Qx ", 0, 21, 0x00, 64, 1024, 1024, 64, 0, 0xFFFF, 0, 0x3FF, "1024Byte", 0x42, 0,
     0},
    {"CPT2816QN24-A1 ", 1, 0, 0x40, 32, 0, 1024, 32, 0x08000000, 0x08007FFF, 0x08010000, 0x080103FF,
     "NILL", 0x00, 1, 1},
    {"CPT2816CS12_A1", 1, 4, 0x40, 32, 0, 1024, 32, 0x08000000, 0x08007FFF, 0x08010000, 0x080103FF,
     "NILL", 0x00, 1, 1},
    {"FG8590Q48xx", 2, 1, 0x10, 64, 0, 256, 256, 0x08000000, 0x0800FFFF, 0x08010000, 0x080100FF,
     "NILL", 0x00, 0, 0},
    {"FG8190F48xx ", 2, 0, 0x10, 64, 0, 256, 256, 0x08000000, 0x0800FFFF, 0x08010000, 0x080100FF,
     "NILL", 0x00, 0, 0},
};

TEST(ChipCatalogue, ListsAndLookups) {
    // Group sizes are 22, 5 and 2; any other group gives an empty list.
    EXPECT_EQ(PartNames(0).size(), 22u);
    EXPECT_EQ(PartNames(1).size(), 5u);
    EXPECT_EQ(PartNames(2).size(), 2u);
    EXPECT_TRUE(PartNames(3).empty());
    EXPECT_FALSE(FindPart("LKS32MC088C6Tx"));  // the trailing blank belongs to the name
    // A hyphen in place of the underscore is a different name and is not found.
    EXPECT_FALSE(FindPart("CPT2816CS12-A1"));
    for (const PartCase& c : kParts) {
        SCOPED_TRACE(c.name);
        const auto entry = FindPart(c.name);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->name, c.name);
        EXPECT_EQ(entry->vendorGroup, c.group);
        EXPECT_EQ(entry->chipIndex, c.index);
        EXPECT_EQ(entry->familyCode, c.familyCode);
        EXPECT_EQ(entry->flashSizeKB, c.flashKB);
        EXPECT_EQ(entry->eepSize, c.eepSize);
        EXPECT_EQ(PartNames(c.group)[static_cast<std::size_t>(c.index)], c.name);
    }
}

// Each part gets a fresh fixture so no earlier choice carries over. The ranges follow from the
// sizes: 32 KB from 0 ends at 0x7FFF and from 0x08000000 at 0x08007FFF, with sectors of 1024 bytes
// × 32. FG parts use 256 × 256 for 64 KB.
TEST(ChipSelection, ConfirmingAPartSetsRecordAndWindow) {
    for (const PartCase& c : kParts) {
        SCOPED_TRACE(c.name);
        TargetFixture fx;
        test::SelectPart(fx, c.name);
        const SelectedChip& chip = fx.h().chip;
        EXPECT_TRUE(chip.chipSelected);
        EXPECT_EQ(chip.partName, c.name);
        EXPECT_EQ(chip.vendorGroup, c.group);
        EXPECT_EQ(chip.chipIndex, c.index);
        EXPECT_EQ(chip.familyCode, c.familyCode);
        EXPECT_EQ(chip.flashSizeKB, c.flashKB);
        EXPECT_EQ(chip.eepSize, c.eepSize);
        EXPECT_EQ(chip.sectorSize, c.sectorSize);
        EXPECT_EQ(chip.sectorCount, c.sectorCount);
        EXPECT_EQ(chip.flashStart, c.flashStart);
        EXPECT_EQ(chip.flashEnd, c.flashEnd);
        EXPECT_EQ(chip.eepStart, c.eepStart);
        EXPECT_EQ(chip.eepEnd, c.eepEnd);
        EXPECT_EQ(chip.targetFlags, c.targetFlags);
        EXPECT_EQ(chip.familyFlags, c.familyFlags);
        EXPECT_EQ(chip.modelCode, 12);

        const MainForm& f = fx.h().form;
        EXPECT_EQ(f.MCUNameEdit.text, c.name);
        EXPECT_EQ(f.lbFlashSize.caption, std::to_string(c.flashKB) + "K");
        EXPECT_EQ(f.lbEEPSize.caption, c.eepLabel);
        EXPECT_EQ(f.RadioGpVolt.itemIndex, c.voltItem);
        EXPECT_EQ(f.ChkBoxEEP.visible, c.eepSize != 0);
        EXPECT_EQ(fx.h().log.NewestLines().back(),
                  std::string("> 09:30:15 Chip \"") + c.name + "\" has been selected!");

        // CPT and FG parts start from erased option bytes with four cleared ones.
        const auto& area = chip.optionArea;
        // Group 0 parts have every option byte 0x00; the others follow the rule in the comment
        // above.
        for (std::size_t i = 0; i < area.size(); ++i) {
            const bool cleared = c.group == 0 || i == 10 || i == 11 || i == 14 || i == 15;
            ASSERT_EQ(area[i], cleared ? 0x00 : 0xFF) << "option byte " << i;
        }
    }
}

TEST(ChipSelection, FirstOpeningShowsFgListAndNoLeavesNothingChosen) {
    TargetFixture fx;
    std::vector<std::string> shownItems;
    int shownIndex = -1;
    bool fgChecked = false, others = true;
    // The script captures what the dialog shows on opening and then presses No.
    fx.dialogs.modalScripts["ChipSelForm"] = [&](ModalForm& m) {
        auto& form = static_cast<ChipSelForm&>(m);
        shownItems = form.ListBoxCP.items;
        shownIndex = form.ListBoxCP.itemIndex;
        fgChecked = form.RadioButtonFG.checked;
        others = form.RadioButtonLKS.checked || form.RadioButtonCPT.checked;
        form.BitBtnNOClick();
    };
    OpenChipDialog(fx.h());
    EXPECT_EQ(shownItems, PartNames(2));
    EXPECT_EQ(shownIndex, 0);
    EXPECT_TRUE(fgChecked);
    EXPECT_FALSE(others);

    const MainForm& f = fx.h().form;
    EXPECT_FALSE(fx.h().chip.chipSelected);
    EXPECT_EQ(f.MCUNameEdit.text, "");
    // With nothing chosen the captions keep the start-up record: 128K flash and no data area.
    EXPECT_EQ(f.lbFlashSize.caption, "128K");
    EXPECT_EQ(f.lbEEPSize.caption, "NILL");
    EXPECT_TRUE(fx.h().log.NewestLines().empty());
}

TEST(ChipSelection, DialogClosedWithoutOkKeepsTheEarlierPartAndGroup) {
    for (auto closing : {ModalForm::Result::No, ModalForm::Result::Closed}) {
        TargetFixture fx;
        test::SelectPart(fx, "LKS32MC088R8Tx");
        fx.dialogs.modalScripts["ChipSelForm"] = [&](ModalForm& m) {
            auto& form = static_cast<ChipSelForm&>(m);
            form.RadioButtonFGClick();
            EXPECT_EQ(fx.h().chip.vendorGroup, 2);  // a vendor button switches at once
            form.modalResult = closing;
        };
        OpenChipDialog(fx.h());
        // Closing without OK restores the vendor group the dialog switched, and with it the fill
        // value 0xFF.
        EXPECT_EQ(fx.h().chip.vendorGroup, 0);
        EXPECT_EQ(FillValue(fx.h()), 0xFF);
        EXPECT_EQ(fx.h().chip.partName, "LKS32MC088R8Tx");
        EXPECT_EQ(fx.h().form.MCUNameEdit.text, "LKS32MC088R8Tx");
    }
}

TEST(ChipSelection, ReconfirmingTheSamePartRunsNothingAgain) {
    TargetFixture fx;
    test::SelectPart(fx, "CPT2816QN24-A1 ");
    Host& h = fx.h();
    h.images.imageLoaded = true;
    h.form.RadioGpVolt.itemIndex = 0;
    const std::size_t lines = h.log.NewestLines().size();

    // The same name a second time is treated as no change. The image, the hand-set voltage and the
    // log all stay as they were.
    test::SelectPart(fx, "CPT2816QN24-A1 ");
    EXPECT_TRUE(h.images.imageLoaded);
    EXPECT_EQ(h.form.RadioGpVolt.itemIndex, 0);  // the set-up would have chosen 5.0 V
    EXPECT_EQ(h.log.NewestLines().size(), lines);

    test::SelectPart(fx, "CPT2816QN16-A1");  // another part invalidates the image
    EXPECT_FALSE(h.images.imageLoaded);
    EXPECT_EQ(h.form.HexViewer.rowCount, 0u);
    // The new part's set-up chooses the voltage again.
    EXPECT_EQ(h.form.RadioGpVolt.itemIndex, 1);
}

// The parts are selected in sequence on one window, so each check also shows what a set-up leaves
// from the one before.
TEST(ChipSelection, FamilySetUpsAdaptTheWindow) {
    TargetFixture fx;
    const MainForm& f = fx.h().form;
    test::SelectPart(fx, "CPT2816SP16-A1");
    EXPECT_TRUE(f.ButtonOpt.visible);
    EXPECT_TRUE(f.ChkBoxEnWDT.visible);
    EXPECT_FALSE(f.ChkBoxEnROP.visible);
    EXPECT_TRUE(f.CheckBoxOpt.checked);
    EXPECT_TRUE(f.ReadOptionByte1.visible && f.WriteOptionByte1.visible);
    EXPECT_FALSE(f.LoadNVMDataFile1.visible || f.SaveNVMDatatoFile1.visible);

    // The FG set-up hides the option button and watchdog box and shows the ROP box, without
    // touching the read/write option buttons.
    test::SelectPart(fx, "FG8590Q48xx");
    EXPECT_FALSE(f.ButtonOpt.visible);
    EXPECT_FALSE(f.ChkBoxEnWDT.visible);
    EXPECT_TRUE(f.ChkBoxEnROP.visible);
    EXPECT_TRUE(f.ReadOptionByte1.visible && f.WriteOptionByte1.visible);  // left as they were

    // The LKS set-up swaps the option buttons for the NVM file buttons and shows the ROP box
    // unchecked.
    test::SelectPart(fx, "LKS32MC089K6Qx");
    EXPECT_FALSE(f.ReadOptionByte1.visible || f.WriteOptionByte1.visible);
    EXPECT_TRUE(f.LoadNVMDataFile1.visible && f.SaveNVMDatatoFile1.visible);
    EXPECT_FALSE(f.CheckBoxOpt.checked);
    EXPECT_TRUE(f.ChkBoxEnROP.visible);
    EXPECT_FALSE(f.ChkBoxEnROP.checked);
}

// Dirty flags, settings and serial word are set first so that the reset is seen clearing each back
// to its start-up value.
TEST(ChipSelection, ResetChipDefaultsGivesTheStartUpRecord) {
    TargetFixture fx;
    Host& h = fx.h();
    test::SelectPart(fx, "LKS32MC088R8Tx");
    h.images.imageLoaded = h.images.fileFromDialog = true;
    h.settings.supplyFlags = h.settings.outputFlags = h.settings.snFlags = 0x55;
    h.sn.snWord = 0;
    ResetChipDefaults(h);
    const SelectedChip& chip = h.chip;
    EXPECT_FALSE(chip.chipSelected);
    EXPECT_FALSE(h.images.imageLoaded || h.images.fileFromDialog);
    EXPECT_EQ(chip.vendorGroup, 2);
    EXPECT_EQ(chip.flashSizeKB, 128);
    EXPECT_EQ(chip.sectorCount, 128);
    EXPECT_EQ(chip.eepSize, 0);
    EXPECT_EQ(chip.targetFlags | chip.programFlags | chip.familyFlags, 0);
    EXPECT_EQ(h.settings.supplyFlags | h.settings.outputFlags | h.settings.snFlags, 0);
    EXPECT_EQ(h.sn.snWord, 0x00FFFFFFu);
    EXPECT_EQ(h.form.MCUNameEdit.text, "请选择目标MCU的型号...");
}

}  // namespace
}  // namespace vexlon
