// The read-address dialog ("Specify Read Address"), created for each Read Address command.
#pragma once

#include "core/dialogs.h"
#include "core/form_controls.h"

namespace vexlon {

struct TSetAddressForm : ModalForm {
    const char* FormName() const override { return "TSetAddressForm"; }
    Edit EditAddr;        // "设置需要读取的首地址：  "
    Edit SpinEditRDText;  // "设置需要读取的数据长度：  ": its text, 16 to 4096, step 16
};

}  // namespace vexlon
