/*
 * Edits four option-byte rows, each a value byte paired with a complement byte, in an area the
 * caller owns; FormShow must come first, since until then every setter does nothing. Each write to
 * a value byte also writes its complement at once. FormShow keeps a whole copy of the area, and
 * Cancel puts it back. SelectBit picks the row and mask that the "0" and "1" popups act on.
 */
#include "target/opt_form.h"

#include "core/format.h"

namespace vexlon {

namespace {

// Row r keeps its value at kValueIndex[r] and its complement at kComplementIndex[r]; for example,
// row 2 uses bytes 12 and 14.
constexpr int kValueIndex[CfgCPTxOptForm::kRows] = {8, 9, 12, 13};
constexpr int kComplementIndex[CfgCPTxOptForm::kRows] = {10, 11, 14, 15};

std::size_t At(int index) {
    return static_cast<std::size_t>(index);
}

}  // namespace

int OptionValueIndex(int row) {
    return kValueIndex[row];
}
int OptionComplementIndex(int row) {
    return kComplementIndex[row];
}

void CfgCPTxOptForm::FormShow(const std::string& partNameText,
                              std::array<std::uint8_t, kOptionAreaSize>& a) {
    caption = partNameText + " Option Byte Setup";
    area = &a;
    saved = a;
}

void CfgCPTxOptForm::SelectBit(int row, int bit) {
    // An out-of-range row or bit is ignored, and the previous selection stays.
    if (row < 0 || row >= kRows || bit < 0 || bit > 7) return;
    selectedRow = row;
    selectedMask = static_cast<std::uint8_t>(1u << bit);
}

void CfgCPTxOptForm::SetSelectedBit(bool one) {
    if (!area) return;
    auto& a = *area;
    std::uint8_t& value = a[At(kValueIndex[selectedRow])];
    // Example: value 0xF0 with bit 0 selected and set gives 0xF1, and the complement becomes 0x0E.
    value = static_cast<std::uint8_t>(one ? (value | selectedMask) : (value & ~selectedMask));
    a[At(kComplementIndex[selectedRow])] = static_cast<std::uint8_t>(~value);
}

void CfgCPTxOptForm::SetRow(int row, std::uint8_t value) {
    if (!area || row < 0 || row >= kRows) return;
    (*area)[At(kValueIndex[row])] = value;
    (*area)[At(kComplementIndex[row])] = static_cast<std::uint8_t>(~value);
}

void CfgCPTxOptForm::N03Click() {
    SetSelectedBit(false);
}
void CfgCPTxOptForm::N110Click() {
    SetSelectedBit(true);
}

void CfgCPTxOptForm::SetBlock(std::uint8_t value) {
    if (!area) return;
    for (int row = 0; row < kRows; ++row) {
        (*area)[At(kValueIndex[row])] = value;
        (*area)[At(kComplementIndex[row])] = static_cast<std::uint8_t>(~value);
    }
}

void CfgCPTxOptForm::ButtonA0Click() {
    SetBlock(0x00);
}
void CfgCPTxOptForm::ButtonA1Click() {
    SetBlock(0xFF);
}

void CfgCPTxOptForm::BitBtnOKClick() {
    if (area) {
        // Each complement is written again from its value, so the pairs agree even after the area
        // was changed directly.
        for (int row = 0; row < kRows; ++row)
            (*area)[At(kComplementIndex[row])] =
                static_cast<std::uint8_t>(~(*area)[At(kValueIndex[row])]);
    }
    modalResult = Result::Ok;
}

void CfgCPTxOptForm::BitBtnNGClick() {
    // The whole area is restored, not only the four rows.
    if (area) *area = saved;
    modalResult = Result::Cancel;
}

std::uint8_t CfgCPTxOptForm::RowValue(int row) const {
    return area ? (*area)[At(kValueIndex[row])] : 0;
}

std::string CfgCPTxOptForm::ValueText(int row) const {
    return Format("0x%02x", RowValue(row));
}

std::string CfgCPTxOptForm::BitText(int row, int bit) const {
    // Example: a row value of 0x81 with bit 7 gives "Bit7=1".
    return Format("Bit%d=%d", bit, (RowValue(row) >> bit) & 1);
}

}  // namespace vexlon
