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
    const NumberResult address = ReadInteger(EditAddr.text);
    // Addresses are 32 bits wide: a larger or negative number would be cut into another
    // address without a word, so it is no address at all.
    if (!address || *address.value < 0 || *address.value > 0xFFFFFFFF) {
        host.dialogs().MessageBox(NotAnIntegerMessage(EditAddr.text), BoxIcon::Error,
                                  BoxButtons::Ok);
        return;
    }
    host.readStart = static_cast<std::uint32_t>(*address.value) & ~0xFu;
    host.readLength = static_cast<std::uint16_t>(std::clamp(SpinEditRD.value, 16, 4096));
}

}  // namespace vexlon
