// The settings options, applied to the controls whose values the snapshot reads.
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "cli/cli_job.h"
#include "core/format.h"
#include "core/number.h"
#include "host/host.h"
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

// The fields hold at most 10 and 4 characters and a project keeps them as they stand, so a value
// goes in the form the window writes: the start number as the display check box shows it, the
// increment as "0x%02x" up to 0xFF and in decimal above. A value that has no such form is refused.
bool SetSerialField(MainForm& f, const std::string& name, const std::string& v,
                    std::string& error) {
    const NumberResult n = ReadInteger(v);
    if (!n) {
        error = NotAnIntegerMessage(v) + " (--" + name + ")";
        return false;
    }
    const std::int64_t value = *n.value;
    if (name == "sn-start") {
        if (value < 0 || value > UINT32_MAX) {
            error = "--sn-start must be a number from 0 to 0xFFFFFFFF, not '" + v + "'";
            return false;
        }
        f.SNEdit1.text = SerialText(static_cast<std::uint32_t>(value), f.ChkBoxSNDP.checked);
        return true;
    }
    if (value < 0 || value > kMaxIncrement) {
        error =
            "--sn-increment must be a number from 0 to 9999 (the window's field holds four "
            "characters), not '" +
            v + "'";
        return false;
    }
    f.GainEdit.text =
        value <= 0xFF ? Format("0x%02x", static_cast<unsigned>(value)) : std::to_string(value);
    return true;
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
    const std::map<std::string, CheckBox*> checks = {{"run-after-programming", &f.CheckBoxRun},
                                                     {"run-then-shut", &f.ChkBoxRunSHT},
                                                     {"blank-error-exit", &f.ChkBoxBlkEr},
                                                     {"encryption", &f.ChkBoxEnROP},
                                                     {"data-area", &f.ChkBoxEEP},
                                                     {"watchdog", &f.ChkBoxEnWDT},
                                                     {"option-bytes", &f.CheckBoxOpt},
                                                     {"sn-decimal", &f.ChkBoxSNDP},
                                                     {"sn-big-endian", &f.SNOrderChk},
                                                     {"sn-advance", &f.ChkBoxPCSN}};
    const std::map<std::string, SpinEdit*> spins = {{"insert-settle", &f.SpinEditIn},
                                                    {"remove-settle", &f.SpinEditOut},
                                                    {"power-up-settle", &f.SpinEditVddTim},
                                                    {"power-down-settle", &f.SpinEditPwdTim},
                                                    {"run-time", &f.SpinEditRTM}};
    for (const auto& [name, value] : options.settings) {
        bool on = false;
        if (auto c = checks.find(name); c != checks.end()) {
            if (!OnOff(value, on)) {
                error = "--" + name + " takes on or off, not '" + value + "'";
                return kExitBadInput;
            }
            c->second->checked = on;
        } else if (auto s = spins.find(name); s != spins.end()) {
            if (!SetSpin(*s->second, name, value, error)) return kExitBadInput;
        } else if (name == "supply-off-after-programming" || name == "auto-detect") {
            if (!OnOff(value, on)) {
                error = "--" + name + " takes on or off, not '" + value + "'";
                return kExitBadInput;
            }
            (name == "auto-detect" ? f.ChkBoxAuto : f.ChkBoxVDD).checked = on;
            if (name == "auto-detect") ChkBoxAutoClick(host);
        } else if (name == "interface-level") {
            if (value != "3.3" && value != "5.0") {
                error = "--interface-level takes 3.3 or 5.0";
                return kExitBadInput;
            }
            f.RadioGpVolt.itemIndex = value == "5.0" ? 1 : 0;
        } else if (name == "reset-mode") {
            const std::map<std::string, int> modes = {{"low", 0}, {"high-z", 1}, {"release", 2}};
            auto m = modes.find(value);
            if (m == modes.end()) {
                error = "--reset-mode takes low, high-z or release";
                return kExitBadInput;
            }
            f.RadioGrpRST.itemIndex = m->second;
        } else if (name == "count-limit") {
            f.CheckBoxCtrl.checked = true;
            CheckBoxCtrlClick(host);
            if (!SetSpin(f.SpinEditNum, name, value, error)) return kExitBadInput;
        }
    }
    // As a click on the display check box: the start number shown is rewritten in its form.
    if (options.settings.count("sn-decimal")) ChkBoxSNDPClick(host);
    // After the display check box: the start number is written in the form it asks for.
    for (const char* name : {"sn-start", "sn-increment"}) {
        const auto it = options.settings.find(name);
        if (it == options.settings.end()) continue;
        if (!SetSerialField(f, name, it->second, error)) return kExitBadInput;
        f.CheckBoxSN.checked = true;
        CheckBoxSNClick(host);
    }
    return ApplyWriteProtection(host, options.wrp, error);
}

}  // namespace vexlon::cli
