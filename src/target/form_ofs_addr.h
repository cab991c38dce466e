// The BIN placement dialog: where a binary file's first byte goes.
#pragma once

#include <string>

#include "core/dialogs.h"
#include "core/form_controls.h"

namespace vexlon {

struct FormOfsAddr : ModalForm {
    const char* FormName() const override { return "FormOfsAddr"; }
    Edit EditOfsAddr;     // "设置BIN文件偏移地址：         "
    std::string refusal;  // why OK did not take the typed address; empty when it did
};

}  // namespace vexlon
