/*
 * Opens the option-byte editor over the selected part's option area and writes the area to the
 * information log afterwards. ButtonOptClick shows the editor modally. SetWriteProtection drives
 * the same form without showing it, applying the given rows and confirming with OK. Both paths end
 * with the same two dump lines.
 */
#include "job/option_bytes.h"

#include "core/format.h"
#include "host/host.h"

namespace vexlon {

void WriteOptionDump(Host& host) {
    const auto& a = host.chip.optionArea;
    std::string setting = "Option Byte Setting: ";
    // One byte per editor row, taken at that row's value index in the option area.
    for (int row = 0; row < CfgCPTxOptForm::kRows; ++row)
        setting += Format("%02x ", a[static_cast<std::size_t>(OptionValueIndex(row))]);
    std::string buffer = "Option Byte Buffer: ";
    // Bytes 8 through 15, eight in all, make up the buffer line.
    for (std::size_t i = 8; i <= 15; ++i)
        buffer += Format("%02x ", a[i]);
    host.log.AddInfoLine(setting);
    host.log.AddInfoLine(buffer);
}

void SetWriteProtection(Host& host, const std::vector<std::pair<int, std::uint8_t>>& rows) {
    if (!host.chip.chipSelected) return;
    CfgCPTxOptForm& form = host.optForm;
    // The form is reset and loaded with the part's option area before any row is set, so the rows
    // change what FormShow loaded. OK then commits them before the dump reads the area.
    form.modalResult = ModalForm::Result::None;
    form.FormShow(host.form.MCUNameEdit.text, host.chip.optionArea);
    for (const auto& [row, value] : rows)
        form.SetRow(row, value);
    form.BitBtnOKClick();
    WriteOptionDump(host);
}

void ButtonOptClick(Host& host) {
    if (!host.chip.chipSelected) return;
    CfgCPTxOptForm& form = host.optForm;
    form.modalResult = ModalForm::Result::None;
    form.FormShow(host.form.MCUNameEdit.text, host.chip.optionArea);
    host.dialogs().ShowModal(form);
    // Closing with the close box keeps the edits as they stand, as the form does.
    WriteOptionDump(host);
}

}  // namespace vexlon
