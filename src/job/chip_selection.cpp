#include "job/chip_selection.h"

#include "core/format.h"
#include "host/host.h"
#include "target/chip_catalogue.h"

namespace vexlon {

void ChipSelForm::FormShow() {
    FillList(chip_.vendorGroup);
}

void ChipSelForm::FillList(int vendorGroup) {
    chip_.vendorGroup = static_cast<std::uint8_t>(vendorGroup);
    RadioButtonLKS.checked = vendorGroup == 0;
    RadioButtonCPT.checked = vendorGroup == 1;
    RadioButtonFG.checked = vendorGroup == 2;
    ListBoxCP.items = PartNames(vendorGroup);
    ListBoxCP.itemIndex = ListBoxCP.items.empty() ? -1 : 0;
}

namespace {

void Confirm(SelectedChip& chip, const CatalogueEntry& entry) {
    chip.chipSelected = true;
    chip.partName = entry.name;
    chip.chipIndex = entry.chipIndex;
    chip.flashSizeKB = entry.flashSizeKB;
    chip.eepSize = entry.eepSize;
    chip.familyCode = entry.familyCode;
}

// What the window shows of the chosen part once the dialog has closed.
void ShowChosenPart(Host& host) {
    SetPartNameText(host, host.chip.partName);
    host.form.lbFlashSize.caption = Format("%dK", host.chip.flashSizeKB);
    host.form.lbEEPSize.caption =
        host.chip.eepSize != 0 ? Format("%dByte", host.chip.eepSize) : std::string("NILL");
}

}  // namespace

void ChipSelForm::BitBtnOKClick() {
    const auto entry = PartAt(chip_.vendorGroup, ListBoxCP.itemIndex);
    if (!entry) return;  // nothing selected: there is nothing to confirm
    Confirm(chip_, *entry);
    modalResult = Result::Ok;
}

void OpenChipDialog(Host& host) {
    const std::uint8_t groupAtOpen = host.chip.vendorGroup;
    ChipSelForm form(host.chip);
    form.FormShow();
    host.dialogs().ShowModal(form);
    // A vendor button switches the group at once; without OK the earlier part stays chosen, so
    // its group must stay too, or the fill value and the next set-up would follow the wrong one.
    if (form.modalResult != ModalForm::Result::Ok) host.chip.vendorGroup = groupAtOpen;
    ShowChosenPart(host);
}

void SelectPart(Host& host, const CatalogueEntry& entry) {
    host.chip.vendorGroup = entry.vendorGroup;
    Confirm(host.chip, entry);
    ShowChosenPart(host);
}

void SetPartNameText(Host& host, const std::string& text) {
    if (host.form.MCUNameEdit.text == text) return;
    host.form.MCUNameEdit.text = text;
    OnPartNameChanged(host);
}

void OnPartNameChanged(Host& host) {
    SelectedChip& chip = host.chip;
    if (!chip.chipSelected) return;
    MainForm& f = host.form;

    host.images.imageLoaded = false;
    f.HexViewer.Clear();

    f.ButtonOpt.visible = chip.vendorGroup == 1;
    f.ChkBoxEEP.checked = false;
    f.ChkBoxEnWDT.visible = false;
    f.ChkBoxEnROP.checked = false;
    f.ChkBoxEnROP.visible = chip.vendorGroup == 0;
    f.ChkBoxEEP.visible = chip.eepSize != 0;

    host.log.AddInfoLine(Format("Chip \"%s\" has been selected!", chip.partName.c_str()));
    ApplyFamilySetup(host);
}

}  // namespace vexlon
