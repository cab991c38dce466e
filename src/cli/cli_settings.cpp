// The settings options, applied to the controls whose values the snapshot reads.
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "cli/cli_job.h"
#include "core/format.h"
#include "core/number.h"
#include "host/host.h"
#include "host/settings_table.h"
#include "job/option_bytes.h"
#include "job/serial_numbers.h"
#include "job/settings_snapshot.h"
#include "target/opt_form.h"

namespace vexlon::cli {

namespace {

constexpr std::int64_t kMaxIncrement = 9999;

bool OnOff(const std::string& v, bool& out) {
    if (v == "on" || v == "1" || v == "yes")
        out = true;
    else if (v == "off" || v == "0" || v == "no")
        out = false;
    else
        return false;
    return true;
}

std::string RangeError(const std::string& name, const SpinEdit& s) {
    return "--" + name + " must be a number from " + std::to_string(s.minValue) + " to " +
           std::to_string(s.maxValue);
}

bool SetSpin(SpinEdit& spin, const std::string& name, const std::string& v, std::string& error) {
    NumberResult n = ReadInteger(v);
    if (!n || *n.value < spin.minValue || *n.value > spin.maxValue) {
        error = RangeError(name, spin);
        return false;
    }
    spin.value = static_cast<int>(*n.value);
    return true;
}

// A radio group's words, in item order.
std::vector<std::string> Words(const char* values) {
    std::vector<std::string> words;
    std::string word;
    for (const char* c = values;; ++c) {
        if (*c == '|' || *c == '\0') {
            words.push_back(word);
            word.clear();
            if (*c == '\0') return words;
        } else {
            word += *c;
        }
    }
}

// "low, high-z or release".
std::string Alternatives(const std::vector<std::string>& words) {
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i)
        text += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
    return text;
}

// Sets a check box, a radio group or a spin edit from its option's value as typed.
bool SetControl(MainForm& f, const SettingRow& row, const std::string& v, std::string& error) {
    const std::string name = row.option;
    switch (row.kind()) {
        case SettingKind::Check: {
            bool on = false;
            if (!OnOff(v, on)) {
                error = "--" + name + " takes on or off, not '" + v + "'";
                return false;
            }
            (f.*std::get<CheckMember>(row.control)).checked = on;
            return true;
        }
        case SettingKind::Radio: {
            const std::vector<std::string> words = Words(row.values);
            for (std::size_t i = 0; i < words.size(); ++i) {
                if (v != words[i]) continue;
                (f.*std::get<RadioMember>(row.control)).itemIndex = static_cast<int>(i);
                return true;
            }
            error = "--" + name + " takes " + Alternatives(words);
            return false;
        }
        case SettingKind::Spin:
            return SetSpin(f.*std::get<SpinMember>(row.control), name, v, error);
        case SettingKind::Text:
            break;
    }
    return false;
}

// The fields hold at most 10 and 4 characters and a project keeps them as they stand, so a value
// goes in the form the window writes: the start number as the display check box shows it, the
// increment as "0x%02x" up to 0xFF and in decimal above. A value that has no such form is refused.
bool SetSerialField(MainForm& f, const SettingRow& row, const std::string& v, std::string& error) {
    const std::string name = row.option;
    const NumberResult n = ReadInteger(v);
    if (!n) {
        error = NotAnIntegerMessage(v) + " (--" + name + ")";
        return false;
    }
    const std::int64_t value = *n.value;
    if (row.control == SettingControl(&MainForm::SNEdit1)) {
        if (value < 0 || value > UINT32_MAX) {
            error = "--" + name + " must be a number from 0 to 0xFFFFFFFF, not '" + v + "'";
            return false;
        }
        f.SNEdit1.text = SerialText(static_cast<std::uint32_t>(value), f.ChkBoxSNDP.checked);
        return true;
    }
    if (value < 0 || value > kMaxIncrement) {
        error = "--" + name +
                " must be a number from 0 to 9999 (the window's field holds four "
                "characters), not '" +
                v + "'";
        return false;
    }
    f.GainEdit.text =
        value <= 0xFF ? Format("0x%02x", static_cast<unsigned>(value)) : std::to_string(value);
    return true;
}

// What the window's click on the box runs, for a control that enables others or that switches
// on its enabling box when it is set.
void FollowClick(Host& host, const SettingRow& row) {
    if (row.switchesOn) {
        (host.form.*row.enabledBy).checked = true;
        EnablerClick(host, row.enabledBy);
    } else if (EnablesOthers(row)) {
        EnablerClick(host, std::get<CheckMember>(row.control));
    }
}

// --wrp goes through the option-byte editor as the window offers it: only for the parts it is
// shown for, bit by bit, closed with OK, which writes the editor's two lines into the log.
int ApplyWriteProtection(Host& host, const std::vector<std::pair<int, std::string>>& wrp,
                         std::string& error) {
    if (wrp.empty()) return kExitOk;
    if (!host.chip.chipSelected || !host.form.ButtonOpt.visible) {
        error = "--wrp: the part \"" + host.form.MCUNameEdit.text +
                "\" has no option-byte editor (the window offers it for CPT parts only)";
        return kExitBadInput;
    }
    std::vector<std::pair<int, std::uint8_t>> rows;
    for (const auto& [row, value] : wrp) {
        const NumberResult n = ReadInteger(value);
        if (!n || *n.value < 0 || *n.value > 255) {
            error = "--wrp value must be a byte, not '" + value + "'";
            return kExitBadInput;
        }
        rows.emplace_back(row, static_cast<std::uint8_t>(*n.value));
    }
    SetWriteProtection(host, rows);
    return kExitOk;
}

}  // namespace

int ApplySettings(Host& host, const CliOptions& options, std::string& error) {
    MainForm& f = host.form;
    for (const auto& [option, value] : options.settings) {
        const SettingRow* row = FindSettingByOption(option);
        // The text fields are written after the display check box, below.
        if (!row || row->kind() == SettingKind::Text) continue;
        if (!SetControl(f, *row, value, error)) return kExitBadInput;
        FollowClick(host, *row);
    }
    // As a click on the display check box: the start number shown is rewritten in its form.
    if (options.settings.count(FindSetting(&MainForm::ChkBoxSNDP)->option)) ChkBoxSNDPClick(host);
    // After the display check box: the start number is written in the form it asks for.
    for (const SettingRow& row : SettingsTable()) {
        if (row.kind() != SettingKind::Text) continue;
        const auto it = options.settings.find(row.option);
        if (it == options.settings.end()) continue;
        if (!SetSerialField(f, row, it->second, error)) return kExitBadInput;
        FollowClick(host, row);
    }
    return ApplyWriteProtection(host, options.wrp, error);
}

}  // namespace vexlon::cli
