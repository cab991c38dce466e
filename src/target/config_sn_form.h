// The serial-number constant dialog ("Config S/N Constant"), created once and kept so that its
// choices persist between openings.
#pragma once

#include "core/dialogs.h"
#include "core/form_controls.h"

namespace vexlon {

struct ConfigSNForm : ModalForm {
    const char* FormName() const override { return "ConfigSNForm"; }
    Edit AddrEditSN;          // "数据存储首地址：   ", at most 10 characters
    RadioGroup RadioGrpSN;    // 0 "主数据地址区", 1 "EEP数据地址区"
    RadioGroup RadioGroupFM;  // 0 "字符串数据", 1 "16进制数据"
    Edit EditDataSN;          // at most 255 characters, upper case
    std::string focusedControl;

    ConfigSNForm() {
        AddrEditSN.maxLength = 10;
        EditDataSN.maxLength = 255;
    }
};

}  // namespace vexlon
