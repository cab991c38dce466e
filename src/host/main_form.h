// The main window as a model: every control whose value the system reads or writes, named as
// the window names it. The window renders this; handlers change it.
#pragma once

#include <array>
#include <string>

#include "core/form_controls.h"
#include "core/hex_grid.h"

namespace vexlon {

// Production: the page of yield and newest results beside the three pages of the job.
enum class Page { ChipSetting = 0, MainFlash = 1, NvmData = 2, Production = 3 };

struct MainForm {
    // Pages.
    Page ViewPageCtrl = Page::ChipSetting;
    Control TabSheetEEP;  // tab of the page "NVM Data"
    int PageControlSet = 0;  // 0 "序列号设置", 1 "数量设置和芯片检测", 2 "信号输出控制"
    std::string activeControl;  // "PanelBtns" after a command moved the focus there

    // Group "芯片设置".
    Edit MCUNameEdit;
    Label lbFlashSize;
    Label lbEEPSize;
    Label LabelEep;
    RadioGroup RadioGpVolt;     // 0 "3.3V", 1 "5.0V"
    RadioGroup RadioGroupBitF;  // 0 "Slow SWCLK", 1 "Fast SWCLK"
    CheckBox ChkBoxBlkEr;       // "非空报错退出"
    CheckBox ChkBoxEnROP;       // "使能加密功能"
    CheckBox ChkBoxEEP;         // "允许擦写数据区"
    CheckBox ChkBoxEnWDT;       // "Enable WatchDog"
    CheckBox CheckBoxOpt;       // "Program Option Byte", never visible
    Button ButtonOpt;           // "Set Option Byte"

    // Page "序列号设置".
    Edit SNEdit1;
    Edit GainEdit;
    Edit AddrEdit;
    CheckBox CheckBoxSN;  // "添加序列号功能"
    CheckBox SNOrderChk;  // "大端模式(Big Endian)"
    CheckBox ChkBoxPCSN;  // "允许联机序列号"
    CheckBox ChkBoxSNDP;  // "序列号十进制显示"
    Button ButtonCfgSN;   // "设置固定SN初始数据"

    // Page "数量设置和芯片检测".
    CheckBox CheckBoxCtrl;  // "限制烧写总数"
    SpinEdit SpinEditNum;   // "最大烧写数量："
    CheckBox ChkBoxAuto;    // "自动芯片检测"
    SpinEdit SpinEditIn;    // "芯片放入稳定时间(ms)： "
    SpinEdit SpinEditOut;   // "芯片拿开稳定时间(ms)：  "
    CheckBox ChkBoxRunSHT;  // "Run and then Shut"

    // Page "信号输出控制".
    CheckBox ChkBoxVDD;       // "编程完成后关闭电源输出"
    SpinEdit SpinEditVddTim;  // "上电稳定时间(ms)：     "
    SpinEdit SpinEditPwdTim;  // "掉电稳定时间(ms)：     "
    SpinEdit SpinEditRTM;
    RadioGroup RadioGrpRST;  // 0 "输出常低电平", 1 "关闭输出(高阻)", 2 "输出复位后关闭"
    CheckBox CheckBoxRun;  // "编程完成后启动芯片"

    // Group "通讯配置" and the device panel.
    ComboBox ComboBoxCOM;
    std::string InfoPanel = "Device = ??????";
    int InfoMemoHeight = 356;

    std::array<Gauge, 8> gauges{};
    Edit ProductEdit;
    std::array<std::string, 4> StatusBar1{"文件校验和：", "芯片校验和：", "", "联机计数器：0"};

    // Menu entries whose visibility the family set-up changes, and the hidden project button.
    MenuItem LoadNVMDataFile1;
    MenuItem SaveNVMDatatoFile1;
    MenuItem ReadOptionByte1;
    MenuItem WriteOptionByte1;
    Button SpdBtnLdPrj;

    HexGrid HexViewer;
    HexGrid EEPDataView;

    MainForm();
    Gauge& GaugeOf(int channel) { return gauges[static_cast<std::size_t>(channel - 1)]; }
};

}  // namespace vexlon
