/*
 * Keeps the one table of setting rows and answers lookups over it. Each row ties a MainForm member
 * pointer to its window name, caption, option word, range, enabling box, help position and whether
 * it reaches the units; the pointer sits in a variant whose alternative is the row's kind. The
 * finders scan the static array from the start and return pointers into it, which stay valid for
 * the program's life. ControlOf turns a row's member pointer into the form's control, and
 * ApplyEnabledStates uses it to copy each enabling box's checked state onto the controls that
 * depend on it.
 */
#include "host/settings_table.h"

namespace vexlon {

namespace {

using M = MainForm;

// Y and N keep the boolean columns (switchesOn, reachesUnits) one letter wide so the rows stay
// aligned.
constexpr bool Y = true;
constexpr bool N = false;

// clang-format off
constexpr SettingRow kRows[] = {
//   control             name              caption                  option                         min  max        step values               enabledBy          on help   units
    {&M::ChkBoxBlkEr,    "ChkBoxBlkEr",    "非空报错退出",           "blank-error-exit",             0,   1,         1,   "",                  nullptr,           N, 3, 2,  Y},
    {&M::ChkBoxEnROP,    "ChkBoxEnROP",    "使能加密功能",           "encryption",                   0,   1,         1,   "",                  nullptr,           N, 3, 32, Y},
    {&M::ChkBoxEEP,      "ChkBoxEEP",      "允许擦写数据区",         "data-area",                    0,   1,         1,   "",                  nullptr,           N, 3, 51, Y},
    {&M::ChkBoxEnWDT,    "ChkBoxEnWDT",    "Enable WatchDog",        "watchdog",                     0,   1,         1,   "",                  nullptr,           N, 3, 67, Y},
    {&M::CheckBoxOpt,    "CheckBoxOpt",    "Program Option Byte",    "option-bytes",                 0,   1,         1,   "",                  nullptr,           N, 4, 2,  Y},
    {&M::CheckBoxSN,     "CheckBoxSN",     "添加序列号功能",         "",                             0,   1,         1,   "",                  nullptr,           N, 0, 0,  Y},
    {&M::SNOrderChk,     "SNOrderChk",     "大端模式(Big Endian)",   "sn-big-endian",                0,   1,         1,   "",                  &M::CheckBoxSN,    N, 7, 48, Y},
    {&M::ChkBoxPCSN,     "ChkBoxPCSN",     "允许联机序列号",         "sn-advance",                   0,   1,         1,   "",                  &M::CheckBoxSN,    N, 7, 65, N},
    {&M::ChkBoxSNDP,     "ChkBoxSNDP",     "序列号十进制显示",       "sn-decimal",                   0,   1,         1,   "",                  nullptr,           N, 7, 34, N},
    {&M::CheckBoxCtrl,   "CheckBoxCtrl",   "限制烧写总数",           "",                             0,   1,         1,   "",                  nullptr,           N, 0, 0,  Y},
    {&M::ChkBoxAuto,     "ChkBoxAuto",     "自动芯片检测",           "auto-detect",                  0,   1,         1,   "",                  nullptr,           N, 4, 32, Y},
    {&M::ChkBoxRunSHT,   "ChkBoxRunSHT",   "Run and then Shut",      "run-then-shut",                0,   1,         1,   "",                  nullptr,           N, 2, 66, Y},
    {&M::ChkBoxVDD,      "ChkBoxVDD",      "编程完成后关闭电源输出", "supply-off-after-programming", 0,   1,         1,   "",                  nullptr,           N, 2, 32, Y},
    {&M::CheckBoxRun,    "CheckBoxRun",    "编程完成后启动芯片",     "run-after-programming",        0,   1,         1,   "",                  nullptr,           N, 2, 2,  Y},
    {&M::RadioGpVolt,    "RadioGpVolt",    "接口电平",               "interface-level",              0,   1,         1,   "3.3|5.0",           nullptr,           N, 1, 2,  Y},
    {&M::RadioGroupBitF, "RadioGroupBitF", "编程速度",               "",                             0,   1,         1,   "",                  nullptr,           N, 0, 0,  N},
    {&M::RadioGrpRST,    "RadioGrpRST",    "复位信号（RESET）",      "reset-mode",                   0,   2,         1,   "low|high-z|release", nullptr,          N, 1, 32, Y},
    {&M::SpinEditNum,    "SpinEditNum",    "最大烧写数量",           "count-limit",                  0,   999999999, 100, "N (0: no limit)",   &M::CheckBoxCtrl,  Y, 6, 22, Y},
    {&M::SpinEditIn,     "SpinEditIn",     "芯片放入稳定时间(ms)",   "insert-settle",                300, 1500,      10,  "MS",                &M::ChkBoxAuto,    N, 5, 2,  Y},
    {&M::SpinEditOut,    "SpinEditOut",    "芯片拿开稳定时间(ms)",   "remove-settle",                300, 2000,      10,  "MS",                &M::ChkBoxAuto,    N, 5, 22, Y},
    {&M::SpinEditVddTim, "SpinEditVddTim", "上电稳定时间(ms)",       "power-up-settle",              100, 2000,      10,  "MS",                nullptr,           N, 5, 42, Y},
    {&M::SpinEditPwdTim, "SpinEditPwdTim", "掉电稳定时间(ms)",       "power-down-settle",            10,  2000,      10,  "MS",                nullptr,           N, 5, 64, Y},
    {&M::SpinEditRTM,    "SpinEditRTM",    "",                       "run-time",                     100, 2000,      10,  "MS",                nullptr,           N, 6, 2,  Y},
    {&M::SNEdit1,        "SNEdit1",        "序列号1初值",            "sn-start",                     0,   10,        1,   "N",                 &M::CheckBoxSN,    Y, 7, 2,  Y},
    {&M::GainEdit,       "GainEdit",       "序列号增量",             "sn-increment",                 0,   4,         1,   "N",                 &M::CheckBoxSN,    Y, 7, 16, Y},
    {&M::AddrEdit,       "AddrEdit",       "序列号地址",             "",                             0,   10,        1,   "",                  &M::CheckBoxSN,    N, 0, 0,  N},
};
// clang-format on

}  // namespace

// The span covers the array in declaration order, which is the order the project file record
// depends on.
std::span<const SettingRow> SettingsTable() {
    return kRows;
}

const SettingRow* FindSettingByOption(std::string_view option) {
    // Four rows (CheckBoxSN, CheckBoxCtrl, RadioGroupBitF, AddrEdit) have the empty option, so
    // without this test an empty word would return CheckBoxSN's row.
    if (option.empty()) return nullptr;
    // The option strings compare by content through string_view; each non-empty word occurs once
    // in the table, so the first match is the only one.
    for (const SettingRow& row : kRows)
        if (option == row.option) return &row;
    return nullptr;
}

const SettingRow* FindSettingByName(std::string_view name) {
    // No row has an empty name, so an empty name scans every row and returns null.
    for (const SettingRow& row : kRows)
        if (name == row.name) return &row;
    return nullptr;
}

const SettingRow* FindSetting(SettingControl control) {
    // Variant equality needs the same alternative and the same member pointer, so a pointer of one
    // kind never matches a row of another kind.
    for (const SettingRow& row : kRows)
        if (row.control == control) return &row;
    return nullptr;
}

bool EnablesOthers(const SettingRow& row) {
    // Only a check-box row can enable others; get_if yields null for radio, spin and text rows.
    const auto* box = std::get_if<CheckMember>(&row.control);
    if (!box) return false;
    // Rows with a null enabledBy never equal a real box. In this table the result is true for
    // CheckBoxSN, CheckBoxCtrl and ChkBoxAuto only.
    for (const SettingRow& other : kRows)
        if (other.enabledBy == *box) return true;
    return false;
}

Control& ControlOf(MainForm& form, const SettingRow& row) {
    // The generic lambda is instantiated for each of the four member-pointer types, so each
    // control type must bind to a Control reference. The result refers into form and lives as long
    // as form does.
    return std::visit([&form](auto member) -> Control& { return form.*member; }, row.control);
}

const Control& ControlOf(const MainForm& form, const SettingRow& row) {
    // Uses the same dispatch for read-only callers and keeps the control const.
    return std::visit([&form](auto member) -> const Control& { return form.*member; }, row.control);
}

void ApplyEnabledStates(MainForm& form) {
    // Rows without an enabling box are skipped and keep their enabled state. One pass in table
    // order is enough because none of the three enabling boxes has an enabledBy of its own, so no
    // result depends on another row being set first.
    for (const SettingRow& row : kRows)
        if (row.enabledBy) ControlOf(form, row).enabled = (form.*row.enabledBy).checked;
}

}  // namespace vexlon
