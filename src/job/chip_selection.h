// Choosing the target part: the chip dialog, the reaction of the main window to a new part, the
// family set-ups and the start-up values of the selected part.
#pragma once

#include <string>

#include "core/dialogs.h"
#include "core/form_controls.h"
#include "target/selected_chip.h"

namespace vexlon {

struct Host;
struct CatalogueEntry;

// The chip dialog, created for each opening. A vendor radio button switches the selected part's
// vendor group at once; OK confirms the selected list entry into the part record.
struct ChipSelForm : ModalForm {
    explicit ChipSelForm(SelectedChip& chip) : chip_(chip) {}
    const char* FormName() const override { return "ChipSelForm"; }

    CheckBox RadioButtonLKS;  // "凌鸥创新"
    CheckBox RadioButtonCPT;  // "启攀微"
    CheckBox RadioButtonFG;   // "方为半导体"
    ListBox ListBoxCP;

    void FormShow();  // run by OpenChipDialog before the form is shown
    void RadioButtonLKSClick() { FillList(0); }
    void RadioButtonCPTClick() { FillList(1); }
    void RadioButtonFGClick() { FillList(2); }
    void BitBtnOKClick();  // confirms the selected entry and closes with Ok
    void BitBtnNOClick() { modalResult = Result::No; }

  private:
    void FillList(int vendorGroup);
    SelectedChip& chip_;
};

// DevButtonClick: shows the chip dialog, then writes the part name and the size labels. A
// dialog closed other than by OK leaves the vendor group as it was when the dialog opened.
void OpenChipDialog(Host& host);
// Chooses a part of the catalogue as the dialog's OK and its closing do: what a front end
// without the dialog calls.
void SelectPart(Host& host, const CatalogueEntry& entry);

// MCUNameEditChange: the part-name field changed. Runs OnPartNameChanged only when the text
// really differs from what the field shows.
void SetPartNameText(Host& host, const std::string& text);

// A new part is shown: invalidates the loaded image, adapts the window and runs the family
// set-up. Does nothing while no part is confirmed.
void OnPartNameChanged(Host& host);

// The family-dependent fields and window options of the current vendor group.
void ApplyFamilySetup(Host& host);

// Start-up values of the selected part, the flag bytes and the memory grids.
void ResetChipDefaults(Host& host);

}  // namespace vexlon
