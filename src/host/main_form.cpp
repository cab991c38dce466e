#include "host/main_form.h"

#include "host/settings_table.h"

namespace vexlon {

// The window's state as designed, before the first show runs. The settings' ranges and their
// enabled states come from the settings table.
MainForm::MainForm() {
    for (const SettingRow& row : SettingsTable()) {
        if (const auto* spin = std::get_if<SpinMember>(&row.control)) {
            SpinEdit& s = this->*(*spin);
            s.minValue = row.min;
            s.maxValue = row.max;
            s.increment = row.step;
        } else if (const auto* text = std::get_if<TextMember>(&row.control)) {
            (this->*(*text)).maxLength = row.max;
        }
    }

    TabSheetEEP.visible = false;
    MCUNameEdit.enabled = false;  // read-only; only the chip dialog writes it
    LabelEep.visible = false;
    LabelEep.caption = "EEP:";
    lbEEPSize.visible = false;
    ChkBoxEnWDT.visible = false;
    CheckBoxOpt.visible = false;
    ButtonOpt.visible = false;

    SNEdit1.text = "0x00000000";
    GainEdit.text = "0x01";
    AddrEdit.text = "0x0000FFF0";
    SNOrderChk.checked = true;

    SpinEditNum.value = 0;
    ChkBoxAuto.checked = true;
    SpinEditIn.value = 500;
    SpinEditOut.value = 500;

    ChkBoxVDD.checked = true;
    SpinEditVddTim.value = 100;
    SpinEditPwdTim.value = 100;
    SpinEditRTM.value = 500;
    ApplyEnabledStates(*this);

    ComboBoxCOM.text = "请选择通讯口......";
    ProductEdit.text = "?????????";
    ProductEdit.visible = false;
    SpdBtnLdPrj.visible = false;

    for (auto& g : gauges) {
        g.enabled = false;
        g.progress = 0;
    }
}

}  // namespace vexlon
