// The read-address dialog ("Specify Read Address"), created for each Read Address command.
#pragma once

#include <optional>

#include <cstdint>

#include "core/dialogs.h"
#include "core/form_controls.h"

namespace vexlon {

struct Host;

struct TSetAddressForm : ModalForm {
    const char* FormName() const override { return "TSetAddressForm"; }
    Edit EditAddr;        // "设置需要读取的首地址：  "
    SpinEdit SpinEditRD;  // "设置需要读取的数据长度：  ", 16 to 4096, step 16

    TSetAddressForm();
    void FormShow(std::uint32_t readStart, std::uint16_t readLength);
    // OK: takes the values into the Host; an address that is not a number stores nothing.
    void BitBtnOKClick(Host& host);
};

// Takes a read range into the Host as the form's OK does: the address text is read as a number
// and rounded down to 16 bytes, the length kept within 16 .. 4096. An address that is not one
// stores nothing and gives the box that says so.
std::optional<Box> SetReadRange(Host& host, const std::string& addressText, int length);

}  // namespace vexlon
