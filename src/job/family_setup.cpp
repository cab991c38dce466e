// The family set-ups: what each vendor family changes in the part record and in the window,
// as one table.
#include <algorithm>

#include "host/host.h"
#include "job/chip_selection.h"

namespace vexlon {

namespace {

// Unchanged leaves the option-byte menus as an earlier family left them; the FG row uses it.
enum class Visibility { Hidden, Shown, Unchanged };

struct FamilySetup {
    int voltageItem;  // RadioGpVolt: 0 "3.3V", 1 "5.0V"
    bool nvmMenus;
    Visibility optionByteMenus;
    bool programOptionBytes;  // CheckBoxOpt
    bool showWatchdog;        // ChkBoxEnWDT
    bool showReadProtection;  // ChkBoxEnROP
    bool resetOptionArea;
    std::uint16_t sectorSize;
    std::uint16_t sectorsPerKB;
    std::uint8_t targetFlags;
    std::uint8_t familyFlags;
    std::uint32_t flashStart;
    std::uint32_t eepStart;
    std::uint32_t eepEnd;
};

// Rows are indexed by the part's vendor group in the order the row comments mark, so inserting a
// row would shift every later group onto another set-up.
constexpr FamilySetup kFamilies[] = {
    // LKS
    {0, true, Visibility::Hidden, false, false, false, false, 1024, 1, 0x42, 0, 0x00000000,
     0x00000000, 0x000003FF},
    // CPT
    {1, false, Visibility::Shown, true, true, false, true, 1024, 1, 0x00, 1, 0x08000000, 0x08010000,
     0x080103FF},
    // FG
    {0, false, Visibility::Unchanged, true, false, true, true, 256, 4, 0x00, 0, 0x08000000,
     0x08010000, 0x080100FF},
};

// Erased option bytes, with the four bytes the families expect to be cleared.
void ResetOptionArea(SelectedChip& chip) {
    // Starts from an all-0xFF area and then clears indices 10, 11, 14 and 15. CPT and FG run this;
    // LKS keeps its area as it was.
    chip.optionArea.fill(0xFF);
    for (std::size_t i : {10u, 11u, 14u, 15u})
        chip.optionArea[i] = 0x00;
}

// Watchdog and read protection are only ever shown here, never hidden. OnPartNameChanged hides the
// watchdog box and sets the read-protection box's visibility before this runs.
void ApplyToWindow(MainForm& f, const FamilySetup& s) {
    f.RadioGpVolt.itemIndex = s.voltageItem;
    f.LoadNVMDataFile1.visible = s.nvmMenus;
    f.SaveNVMDatatoFile1.visible = s.nvmMenus;
    if (s.optionByteMenus != Visibility::Unchanged) {
        f.ReadOptionByte1.visible = s.optionByteMenus == Visibility::Shown;
        f.WriteOptionByte1.visible = s.optionByteMenus == Visibility::Shown;
    }
    f.CheckBoxOpt.checked = s.programOptionBytes;
    if (s.showWatchdog) f.ChkBoxEnWDT.visible = true;
    if (s.showReadProtection) f.ChkBoxEnROP.visible = true;
}

}  // namespace

void ApplyFamilySetup(Host& host) {
    SelectedChip& chip = host.chip;
    // A group above 2 uses the FG row rather than reading past the table.
    const std::size_t group = std::min<std::size_t>(chip.vendorGroup, std::size(kFamilies) - 1);
    const FamilySetup& s = kFamilies[group];

    ApplyToWindow(host.form, s);
    if (s.resetOptionArea) ResetOptionArea(chip);
    chip.sectorSize = s.sectorSize;
    // Example: an FG part of 128 KB gets 128 * 4 = 512 sectors of 256 bytes. The cast drops
    // anything above 65535.
    chip.sectorCount = static_cast<std::uint16_t>(chip.flashSizeKB * s.sectorsPerKB);
    chip.targetFlags = s.targetFlags;
    chip.programFlags = 0x00;
    chip.familyFlags = s.familyFlags;
    chip.flashStart = s.flashStart;
    // Example: a CPT part of 64 KB ends at 0x08000000 + 65536 - 1 = 0x0800FFFF, right below its
    // eepStart of 0x08010000.
    chip.flashEnd = s.flashStart + chip.flashSizeKB * 1024u - 1;
    chip.eepStart = s.eepStart;
    chip.eepEnd = s.eepEnd;
}

void ResetChipDefaults(Host& host) {
    SelectedChip& chip = host.chip;
    // With chipSelected false, OnPartNameChanged returns at once. The name text below is written
    // straight to the field, so this function does not trigger OnPartNameChanged either.
    chip.chipSelected = false;
    host.images.imageLoaded = false;
    host.images.fileFromDialog = false;
    // These defaults give 128 KB in 128 sectors of 1024 bytes, with vendor group 2 (FG) as the
    // starting family.
    chip.flashSizeKB = 128;
    chip.sectorSize = 1024;
    chip.sectorCount = 128;
    chip.vendorGroup = 2;
    chip.modelCode = 12;
    chip.familyCode = 0;
    chip.chipIndex = 0;
    chip.eepSize = 0;

    host.settings.snFlags = 0;
    host.settings.supplyFlags = 0;
    host.settings.outputFlags = 0;
    chip.targetFlags = 0;
    chip.programFlags = 0;
    chip.familyFlags = 0;
    host.sn.snWord = 0x00FFFFFF;

    host.form.MCUNameEdit.text = "请选择目标MCU的型号...";
    host.form.HexViewer.Clear();
    host.form.EEPDataView.Clear();
}

}  // namespace vexlon
