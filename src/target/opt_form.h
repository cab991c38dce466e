// The option-byte editor: the write-protect block of the option area, edited bit by bit. Each
// write-protection byte travels with its complement; the editor keeps the pairs consistent.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/dialogs.h"
#include "target/selected_chip.h"

namespace vexlon {

struct CfgCPTxOptForm : ModalForm {
    static constexpr int kRows = 4;  // WRP0, WRP1, WPR2, WPR3
    static constexpr const char* kRowCaptions[kRows] = {"WRP0", "WRP1", "WPR2", "WPR3"};

    const char* FormName() const override { return "CfgCPTxOptForm"; }

    std::string caption;
    std::array<std::uint8_t, kOptionAreaSize>* area = nullptr;  // the area being edited
    std::array<std::uint8_t, kOptionAreaSize> saved{};  // the area as it was when the dialog opened
    int selectedRow = 0;
    std::uint8_t selectedMask = 1;

    // Opening: caption from the part-name field, a copy of the area for Cancel.
    void FormShow(const std::string& partNameText, std::array<std::uint8_t, kOptionAreaSize>& a);
    // A mouse button pressed on the panel of bit `bit` (0..7) of a row.
    void SelectBit(int row, int bit);
    // A whole row at once, as setting each of its bits does.
    void SetRow(int row, std::uint8_t value);
    void N03Click();       // popup "0"
    void N110Click();      // popup "1"
    void ButtonA0Click();  // "Clear All to 0"
    void ButtonA1Click();  // "Set All to 1 "
    void BitBtnOKClick();
    void BitBtnNGClick();  // Cancel

    std::uint8_t RowValue(int row) const;
    std::string ValueText(int row) const;         // "0x%02x"
    std::string BitText(int row, int bit) const;  // "Bit7=1"

  private:
    void SetSelectedBit(bool one);
    void SetBlock(std::uint8_t value);
};

// Offsets of a row's value byte and of its complement in the option area.
int OptionValueIndex(int row);
int OptionComplementIndex(int row);

}  // namespace vexlon
