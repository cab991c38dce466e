#include "app/set_address_form.h"

#include <algorithm>

#include "core/format.h"
#include "core/number.h"
#include "host/host.h"

namespace vexlon {

TSetAddressForm::TSetAddressForm() {
    SpinEditRD.minValue = 16;
    SpinEditRD.maxValue = 4096;
    SpinEditRD.increment = 16;
    SpinEditRD.value = 16;
}

void TSetAddressForm::FormShow(std::uint32_t readStart, std::uint16_t readLength) {
    EditAddr.text = Format("0x%08x", readStart);
    SpinEditRD.value = std::clamp<int>(readLength, 16, 4096);
}

void TSetAddressForm::BitBtnOKClick(Host& host) {
    modalResult = Result::Ok;
    if (const std::optional<Box> box = SetReadRange(host, EditAddr.text, SpinEditRD.value))
        host.dialogs().Show(*box);
}

std::optional<Box> SetReadRange(Host& host, const std::string& addressText, int length) {
    const NumberResult address = ReadInteger(addressText);
    // Addresses are 32 bits wide: a larger or negative number would be cut into another
    // address without a word, so it is no address at all.
    if (!address || *address.value < 0 || *address.value > 0xFFFFFFFF)
        return Box{NotAnIntegerMessage(addressText), BoxIcon::Error, BoxButtons::Ok};
    host.readStart = static_cast<std::uint32_t>(*address.value) & ~0xFu;
    host.readLength = static_cast<std::uint16_t>(std::clamp(length, 16, 4096));
    return std::nullopt;
}

}  // namespace vexlon
