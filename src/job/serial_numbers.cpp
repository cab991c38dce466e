/*
 * Handles the serial-number controls and the constant dialog. SerialText formats the start number
 * for SNEdit1 in decimal or hex, and ReadOrTell parses a field, showing the parse error in a box.
 * On OK, the dialog's text becomes bytes, as hex tokens or as capitalised characters. Those bytes
 * go into the NVM buffer when the data area is chosen, or otherwise into the image buffer at an
 * offset from flashStart, and the matching view is redrawn. The dialog closes with Ok only when a
 * write happened.
 */
#include "job/serial_numbers.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "core/format.h"
#include "core/number.h"
#include "host/host.h"
#include "host/settings_table.h"
#include "job/image_buffers.h"

namespace vexlon {

std::string SerialText(std::uint32_t value, bool decimal) {
    return decimal ? Format("%u", value) : Hex8(value);
}

namespace {

std::optional<std::int64_t> ReadOrTell(Host& host, const std::string& text) {
    const NumberResult number = ReadInteger(text);
    // Callers stop when no value comes back. The operator has already seen why.
    if (!number) host.dialogs().MessageBox(number.error, BoxIcon::Error, BoxButtons::Ok);
    return number.value;
}

// The data area's constant goes into the NVM buffer, which the download sends as the data
// area; the image buffer holds main flash only. Refused when it does not fit the part's area.
bool WriteDataArea(Host& host, std::int64_t address, const std::vector<std::uint8_t>& bytes) {
    const std::int64_t start = host.chip.eepStart;
    const std::int64_t size = std::min<std::int64_t>(host.chip.eepSize, kNvmBufferSize);
    const auto count = static_cast<std::int64_t>(bytes.size());
    // Worked case: with start 0x1000 and size 256, four bytes at 0x10FE give 0xFE + 4 = 0x102,
    // which is past 0x100, so they are refused. A size of 0 refuses every address.
    if (address < start || address - start + count > size) {
        const std::string text =
            size == 0
                ? std::string("The chosen part has no data area!")
                : Format("%u bytes at 0x%08x do not fit in the data area (0x%08x to 0x%08x)!",
                         static_cast<unsigned>(count), static_cast<unsigned>(address),
                         static_cast<unsigned>(start), static_cast<unsigned>(start + size - 1));
        host.dialogs().MessageBox(text, BoxIcon::Error, BoxButtons::Ok);
        return false;
    }
    std::copy(bytes.begin(), bytes.end(),
              host.images.nvm.begin() + static_cast<std::ptrdiff_t>(address - start));
    // ShowNvm recomputes ChkBoxEEP from the shown buffer, so a constant that is not all 0xFF turns
    // data-area programming on.
    ShowNvm(host);
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;  // anything else counts as a zero digit
}

// Blank-separated tokens, one byte each: only the last two digits of a long token count.
std::vector<std::uint8_t> HexBytes(const std::string& text) {
    std::vector<std::uint8_t> bytes;
    // Runs of blanks are skipped, so "1A  2B" gives two bytes. Text with no tokens gives no bytes.
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        unsigned value = 0;
        for (; i < text.size() && text[i] != ' '; ++i)
            value = (value * 16 + static_cast<unsigned>(HexDigit(text[i]))) & 0xFF;
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return bytes;
}

// The field forces letters to capitals as they are typed.
std::vector<std::uint8_t> TextBytes(const std::string& text) {
    std::vector<std::uint8_t> bytes;
    // Each character becomes one byte, its uppercase code. "ab1" gives 0x41 0x42 0x31.
    for (char c : text)
        bytes.push_back(static_cast<std::uint8_t>(std::toupper(static_cast<unsigned char>(c))));
    return bytes;
}

}  // namespace

void CheckBoxSNClick(Host& host) {
    ApplyEnabledStates(host.form);
    // 15 means on and 0 means off, the same encoding TakeSerialNumbers uses.
    host.sn.snEnable = host.form.CheckBoxSN.checked ? 15 : 0;
}

void ChkBoxSNDPClick(Host& host) {
    MainForm& f = host.form;
    // Text that does not parse stays as it is, after the error box.
    const auto value = ReadOrTell(host, f.SNEdit1.text);
    if (!value) return;
    f.SNEdit1.text = SerialText(static_cast<std::uint32_t>(*value), f.ChkBoxSNDP.checked);
}

void AdvanceSerialNumber(Host& host) {
    MainForm& f = host.form;
    // Both on-line numbering and the serial-number function must be on. The 32-bit start number
    // wraps past 0xFFFFFFFF.
    if (!f.ChkBoxPCSN.checked || !f.CheckBoxSN.checked) return;
    host.sn.snStart += host.sn.snIncrement;
    f.SNEdit1.text = SerialText(host.sn.snStart, f.ChkBoxSNDP.checked);
}

void ButtonCfgSNClick(Host& host) {
    // Both a chosen part and a loaded image are needed, since the dialog's addresses and its write
    // target depend on them.
    if (!host.chip.chipSelected || !host.images.imageLoaded) {
        host.dialogs().MessageBox("请先选择芯片并加载数据文件！", BoxIcon::Warning, BoxButtons::Ok);
        return;
    }
    ConfigSNFormShow(host);
    host.dialogs().ShowModal(host.configSN);
}

void ConfigSNFormShow(Host& host) {
    host.configSN.AddrEditSN.text = Hex8(host.chip.flashStart);
    // The dialog's result is reset to None, so it stays open until OK succeeds.
    host.configSN.modalResult = ModalForm::Result::None;
}

void ConfigSNRadioGrpSNClick(Host& host) {
    ConfigSNForm& form = host.configSN;
    // Index 1 selects the data area's start address. Any other index falls back to main flash.
    form.AddrEditSN.text =
        Hex8(form.RadioGrpSN.itemIndex == 1 ? host.chip.eepStart : host.chip.flashStart);
}

void ConfigSNBitBtnOKClick(Host& host) {
    ConfigSNForm& form = host.configSN;
    if (form.EditDataSN.text.empty()) {
        host.dialogs().MessageBox("请输入有效的序列号数据!", BoxIcon::Warning, BoxButtons::Ok);
        // The dialog stays open with the focus on the empty data field.
        form.focusedControl = "EditDataSN";
        return;
    }
    const auto address = ReadOrTell(host, form.AddrEditSN.text);
    if (!address) return;

    // Format index 1 reads hex tokens. Any other index takes the text characters.
    const std::vector<std::uint8_t> bytes = form.RadioGroupFM.itemIndex == 1
                                                ? HexBytes(form.EditDataSN.text)
                                                : TextBytes(form.EditDataSN.text);
    if (form.RadioGrpSN.itemIndex == 1) {
        // A refused data-area write returns before modalResult is set, so the dialog stays open
        // for correction.
        if (!WriteDataArea(host, *address, bytes)) return;
    } else {
        // The index wraps within the first megabyte, so no address can reach outside the buffer.
        const std::uint32_t first = static_cast<std::uint32_t>(*address) - host.chip.flashStart;
        auto& image = host.images.image;
        for (std::size_t n = 0; n < bytes.size(); ++n)
            image[(first + n) % 0x100000] = bytes[n];
        // The whole main flash is redrawn, not just the bytes that changed.
        ShowImage(host, host.chip.flashStart, host.chip.flashEnd);
    }
    form.modalResult = ModalForm::Result::Ok;
}

}  // namespace vexlon
