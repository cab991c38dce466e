// The settings options, applied to the controls whose values the snapshot reads.
#include <functional>
#include <map>

#include "app/host.h"
#include "cli/cli_job.h"
#include "core/number.h"
#include "options/opt_form.h"
#include "target/serial_numbers.h"
#include "target/settings_snapshot.h"

namespace vexlon::cli {

namespace {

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
        } else if (name == "sn-start" || name == "sn-increment") {
            if (!ReadInteger(value)) {
                error = NotAnIntegerMessage(value) + " (--" + name + ")";
                return kExitBadInput;
            }
            (name == "sn-start" ? f.SNEdit1 : f.GainEdit).text = value;
            f.CheckBoxSN.checked = true;
            CheckBoxSNClick(host);
        }
    }
    for (const auto& [row, value] : options.wrp) {
        NumberResult n = ReadInteger(value);
        if (!n || *n.value < 0 || *n.value > 255) {
            error = "--wrp value must be a byte, not '" + value + "'";
            return kExitBadInput;
        }
        auto& area = host.chip.optionArea;
        area[static_cast<std::size_t>(OptionValueIndex(row))] = static_cast<std::uint8_t>(*n.value);
        area[static_cast<std::size_t>(OptionComplementIndex(row))] =
            static_cast<std::uint8_t>(~*n.value);
    }
    return kExitOk;
}

}  // namespace vexlon::cli
