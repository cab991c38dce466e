#include "host/main_form.h"

namespace vexlon {

namespace {

SpinEdit Spin(int value, int minValue, int maxValue, int increment) {
    SpinEdit s;
    s.value = value;
    s.minValue = minValue;
    s.maxValue = maxValue;
    s.increment = increment;
    return s;
}

}  // namespace

// The window's state as designed, before the first show runs.
MainForm::MainForm() {
    TabSheetEEP.visible = false;
    MCUNameEdit.enabled = false;  // read-only; only the chip dialog writes it
    LabelEep.visible = false;
    LabelEep.caption = "EEP:";
    lbEEPSize.visible = false;
    ChkBoxEnWDT.visible = false;
    CheckBoxOpt.visible = false;
    ButtonOpt.visible = false;

    SNEdit1.text = "0x00000000";
    SNEdit1.maxLength = 10;
    SNEdit1.enabled = false;
    GainEdit.text = "0x01";
    GainEdit.maxLength = 4;
    GainEdit.enabled = false;
    AddrEdit.text = "0x0000FFF0";
    AddrEdit.maxLength = 10;
    AddrEdit.enabled = false;
    SNOrderChk.checked = true;
    SNOrderChk.enabled = false;
    ChkBoxPCSN.enabled = false;

    SpinEditNum = Spin(0, 0, 999999999, 100);
    SpinEditNum.enabled = false;
    ChkBoxAuto.checked = true;
    SpinEditIn = Spin(500, 300, 1500, 10);
    SpinEditOut = Spin(500, 300, 2000, 10);

    ChkBoxVDD.checked = true;
    SpinEditVddTim = Spin(100, 100, 2000, 10);
    SpinEditPwdTim = Spin(100, 10, 2000, 10);
    SpinEditRTM = Spin(500, 100, 2000, 10);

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
