// The read-address dialog ("Specify Read Address"), created for each Read Address command.
#pragma once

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

}  // namespace vexlon
