// The log settings dialog ("Config Log File."). Its controls are the only copy of the log
// settings.
#pragma once

#include "core/dialogs.h"
#include "core/form_controls.h"

namespace vexlon {

struct LogCfgForm : ModalForm {
    const char* FormName() const override { return "LogCfgForm"; }
    CheckBox CheckBoxLog;      // "生成Logog文件"
    RadioGroup RadioGrpCreat;  // 0 "系统自动生成Logo文件", 1 "客户指定Log文件"
    RadioGroup RadioGrpMod;  // 0 "生成新的文件", 1 "覆盖原文件", 2 "追加到原文件尾部"
    Edit EditLogName;        // "指定Log文件名：       "
    Button SpeedButtonOP;  // "浏览"
    std::string focusedControl;

    LogCfgForm() {
        CheckBoxLog.checked = true;
        EditLogName.text = "RNQx2021.log";
        RadioGrpMod.enabled = false;
        EditLogName.enabled = false;
        SpeedButtonOP.enabled = false;
    }
};

}  // namespace vexlon
