// The job's settings, each named once: the control of the window model, the window's name and
// caption for it, the tool's option word, the kind of control and the values it holds, and the
// box whose state enables it. The project file's settings record, the tool's settings options
// and their help, the window model's ranges and the enabled states read this table; none keeps a
// list of settings of its own.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <variant>

#include "host/main_form.h"

namespace vexlon {

using CheckMember = CheckBox MainForm::*;
using RadioMember = RadioGroup MainForm::*;
using SpinMember = SpinEdit MainForm::*;
using TextMember = Edit MainForm::*;

// The control a row stands for. Its alternative is the row's kind, so a row cannot claim a kind
// its control is not.
using SettingControl = std::variant<CheckMember, RadioMember, SpinMember, TextMember>;
enum class SettingKind : std::uint8_t { Check, Radio, Spin, Text };  // SettingControl's order

struct SettingRow {
    SettingControl control;
    const char* name;  // the window's control: "ChkBoxBlkEr"
    // What the operator knows it by. The run time has none: a project names it by its control
    // alone, and its messages stay as they were.
    const char* caption;
    const char* option;  // the tool's option without "--", or "" when the tool has none
    // What it holds: a check box 0 or 1; a radio group the item indexes 0 to max; a spin edit
    // min to max by step; a text field up to max characters.
    int min;
    int max;
    int step;
    // The option's value as the help shows it: a radio group's words in item order, '|' between,
    // which are the words the tool takes; a placeholder for a number; "" for on or off.
    const char* values;
    // The check box whose state is this control's enabled state; null when nothing disables it.
    CheckMember enabledBy;
    // A front end that sets this control checks its enabling box too (a count limit switches the
    // limit on, a serial number the serial-number function).
    bool switchesOn;
    // Where the help's settings block shows the option: its line (from 1) and the column its
    // "--" starts at; line 0 for a control the tool has no option for.
    int helpLine;
    int helpColumn;
    // Its value changes what the programmer units are sent. The serial-number display, on-line
    // numbering, the SWCLK speed and the serial-number address only change what this program
    // shows or does between runs.
    bool reachesUnits;

    constexpr SettingKind kind() const { return static_cast<SettingKind>(control.index()); }
};

// Every row, in the order the project file's settings record keeps them: moving a row changes
// the file format.
std::span<const SettingRow> SettingsTable();
// The row of a tool's option word ("run-time"); null for a word that names no setting.
const SettingRow* FindSettingByOption(std::string_view option);
// The row of a window control's name ("SpinEditRTM"); null for a control that is no setting.
const SettingRow* FindSettingByName(std::string_view name);
// The row of a control of the window model; null for a control that is no setting.
const SettingRow* FindSetting(SettingControl control);
// True when the row's check box enables other rows.
bool EnablesOthers(const SettingRow& row);

Control& ControlOf(MainForm& form, const SettingRow& row);
const Control& ControlOf(const MainForm& form, const SettingRow& row);

// Sets every control's enabled state from the box that enables it: the one rule set the window's
// clicks, a project's restore and the tool's options follow.
void ApplyEnabledStates(MainForm& form);

}  // namespace vexlon
