/*
 * Helpers for target tests: choosing a part by scripting the chip dialog, starting a fixture from
 * chip defaults, and writing Intel HEX and S-record text. Record builds one line of either format
 * from a start code and a body, putting the count in front and the check byte at the end. IntelHex
 * and SRecords cut the data into 16-byte lines at rising addresses and close with an end record.
 */
#include "target_helpers.h"

#include <stdexcept>

#include "core/format.h"
#include "job/chip_selection.h"
#include "target/chip_catalogue.h"

namespace vexlon::test {

void SelectPart(HostFixture& fx, const std::string& name) {
    const auto entry = FindPart(name);
    if (!entry) throw std::invalid_argument("no such part: " + name);
    // The script is registered under the form's name before the dialog opens and removed once it
    // returns, so only this opening is scripted; capturing entry by reference holds because the
    // script runs inside OpenChipDialog.
    fx.dialogs.modalScripts["ChipSelForm"] = [&](ModalForm& m) {
        auto& form = static_cast<ChipSelForm&>(m);
        if (entry->vendorGroup == 0) form.RadioButtonLKSClick();
        if (entry->vendorGroup == 1) form.RadioButtonCPTClick();
        if (entry->vendorGroup == 2) form.RadioButtonFGClick();
        form.ListBoxCP.itemIndex = entry->chipIndex;
        form.BitBtnOKClick();
    };
    OpenChipDialog(fx.h());
    fx.dialogs.modalScripts.erase("ChipSelForm");
}

TargetFixture::TargetFixture() {
    ResetChipDefaults(h());
}

namespace {

// One record: the count of the bytes after it, the bytes, and the check byte.
std::string Record(const char* start, std::vector<std::uint8_t> body, bool hexStyle) {
    std::string text = start;
    // Intel counts only data bytes, so the two address bytes and the type byte are taken off; an
    // S-record counts address, data and check byte, so one is added: 4 address bytes plus 16 data
    // bytes give 0x15.
    const std::uint8_t count =
        static_cast<std::uint8_t>(hexStyle ? body.size() - 3 : body.size() + 1);
    body.insert(body.begin(), count);
    unsigned sum = 0;
    for (std::uint8_t b : body) {
        sum += b;
        text += Format("%02X", b);
    }
    // Intel's check makes the byte sum come to zero, the S-record's is the complement of the sum:
    // the end record body {0,0,1} with count 0 sums to 1 and gets FF, giving :00000001FF.
    const std::uint8_t check = hexStyle ? static_cast<std::uint8_t>(0x100 - (sum & 0xFF))
                                        : static_cast<std::uint8_t>(~sum);
    return text + Format("%02X", check) + "\r\n";
}

std::uint8_t Byte(std::uint32_t value, int shift) {
    return static_cast<std::uint8_t>(value >> shift);
}

}  // namespace

std::string IntelHex(std::uint32_t address, const std::vector<std::uint8_t>& data) {
    // The extended linear address record carries the upper 16 bits, so each data record holds only
    // the lower 16, with type 0 as its third byte.
    std::string text = Record(":", {0, 0, 4, Byte(address, 24), Byte(address, 16)}, true);
    for (std::size_t i = 0; i < data.size(); i += 16) {
        const std::uint32_t at = address + static_cast<std::uint32_t>(i);
        std::vector<std::uint8_t> body{Byte(at, 8), Byte(at, 0), 0};
        for (std::size_t j = i; j < data.size() && j < i + 16; ++j)
            body.push_back(data[j]);
        text += Record(":", body, true);
    }
    return text + Record(":", {0, 0, 1}, true);
}

std::string SRecords(std::uint32_t address, const std::vector<std::uint8_t>& data) {
    std::string text;
    for (std::size_t i = 0; i < data.size(); i += 16) {
        const std::uint32_t at = address + static_cast<std::uint32_t>(i);
        std::vector<std::uint8_t> body{Byte(at, 24), Byte(at, 16), Byte(at, 8), Byte(at, 0)};
        for (std::size_t j = i; j < data.size() && j < i + 16; ++j)
            body.push_back(data[j]);
        text += Record("S3", body, false);
    }
    return text + Record("S7", {0, 0, 0, 0}, false);
}

}  // namespace vexlon::test
