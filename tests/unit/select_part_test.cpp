// A front end without the chip dialog chooses a part by its catalogue entry; the job must come
// out exactly as the dialog leaves it, for every part, whichever part was chosen before.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "host_fixture.h"
#include "job/chip_selection.h"
#include "target/chip_catalogue.h"

namespace vexlon {
namespace {

// Flattens every field of the selected chip, plus the name edit, the two size captions, the option
// button's visibility and the image flag, into one string, so a single EXPECT_EQ compares the
// whole job and its failure message shows which value differs. Small fields are cast to int so
// they print as numbers.
std::string JobOf(Host& h) {
    const SelectedChip& c = h.chip;
    std::ostringstream s;
    s << c.chipSelected << ' ' << int(c.vendorGroup) << ' ' << c.partName << ' ' << int(c.chipIndex)
      << ' ' << c.flashSizeKB << ' ' << c.eepSize << ' ' << int(c.familyCode) << ' '
      << int(c.modelCode) << ' ' << c.flashStart << '-' << c.flashEnd << ' ' << c.eepStart << '-'
      << c.eepEnd << ' ' << int(c.targetFlags) << ' ' << int(c.programFlags) << ' '
      << int(c.familyFlags) << " | " << h.form.MCUNameEdit.text << ' ' << h.form.lbFlashSize.caption
      << ' ' << h.form.lbEEPSize.caption << ' ' << h.form.ButtonOpt.visible << ' '
      << h.images.imageLoaded;
    return s.str();
}

TEST(SelectPart, LeavesTheJobAsTheChipDialogDoesForEveryPart) {
    // Both fixtures first select this same earlier part, so any field that a later selection fails
    // to overwrite shows up as a difference between the two jobs.
    const auto before = PartAt(1, 0);
    ASSERT_TRUE(before);
    int parts = 0;
    for (int group = 0; group <= 2; ++group) {
        for (int index = 0; index < static_cast<int>(PartNames(group).size()); ++index) {
            const auto entry = PartAt(group, index);
            ASSERT_TRUE(entry);
            test::HostFixture viaDialog;
            SelectPart(viaDialog.h(), *before);
            // Runs when OpenChipDialog shows ChipSelForm: it picks the group with its radio button
            // first, then sets the list index (counted over PartNames(group)) and confirms with
            // OK.
            viaDialog.dialogs.modalScripts["ChipSelForm"] = [&](ModalForm& m) {
                auto& form = static_cast<ChipSelForm&>(m);
                if (group == 0) form.RadioButtonLKSClick();
                if (group == 1) form.RadioButtonCPTClick();
                if (group == 2) form.RadioButtonFGClick();
                form.ListBoxCP.itemIndex = index;
                form.BitBtnOKClick();
            };
            OpenChipDialog(viaDialog.h());
            test::HostFixture direct;
            SelectPart(direct.h(), *before);
            SelectPart(direct.h(), *entry);
            EXPECT_EQ(JobOf(direct.h()), JobOf(viaDialog.h())) << entry->name;
            ++parts;
        }
    }
    // Guards against the loops passing vacuously over empty part lists.
    EXPECT_GT(parts, 3);
}

}  // namespace
}  // namespace vexlon
