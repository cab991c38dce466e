/*
 * Copies the window's programming controls into the encodings the programmer units take: flag
 * bytes in ProgSettings and the selected part, settle and run times in their transfer units, the
 * count limit, and the serial-number settings. The steps run in a fixed order, and only the last,
 * the serial numbers, can refuse. The settings written by the earlier steps remain even when that
 * refusal comes. The click handlers keep the enabled states, the count limit switch and the
 * serial-number switch in step with their boxes.
 */
#include "job/settings_snapshot.h"

#include "core/number.h"
#include "host/host.h"
#include "host/settings_table.h"
#include "job/serial_numbers.h"

namespace vexlon {

namespace {

std::uint8_t WithBit(std::uint8_t value, std::uint8_t bit, bool on) {
    return static_cast<std::uint8_t>(on ? value | bit : value & ~bit);
}

std::uint8_t Switch(bool on) {
    return on ? 15 : 0;
}

// Settle and run times travel in units of 30 ms or 10 ms.
template <typename T>
T Units(const SpinEdit& spin, int unitMs) {
    // Integer division truncates. A 95 ms spin value in 30 ms units is sent as 3.
    return static_cast<T>(spin.value / unitMs);
}

void TakeFlags(Host& host) {
    const MainForm& f = host.form;
    ProgSettings& s = host.settings;
    SelectedChip& chip = host.chip;

    // snFlags is rebuilt from 0x40 on every snapshot, so only the byte-order bit depends on the
    // window.
    s.snFlags = WithBit(0x40, kSnFlagBigEndian, f.SNOrderChk.checked);

    // Voltage index 1 sets bit 0x01, index 0 clears bits 0x03, and any other index leaves those
    // bits as they were.
    if (f.RadioGpVolt.itemIndex == 1)
        s.supplyFlags = WithBit(s.supplyFlags, 0x01, true);
    else if (f.RadioGpVolt.itemIndex == 0)
        s.supplyFlags = WithBit(s.supplyFlags, 0x03, false);
    s.supplyFlags = WithBit(s.supplyFlags, 0x20, f.CheckBoxOpt.checked);
    s.writeOptionBytes = f.CheckBoxOpt.checked ? 1 : 0;

    // Bit 0x10 is set when ChkBoxVDD is off. The reset choice fills the low two bits, run adds
    // 0x04, and ChkBoxRunSHT adds 0x80.
    std::uint8_t output = f.ChkBoxVDD.checked ? 0x00 : 0x10;
    output |= static_cast<std::uint8_t>(f.RadioGrpRST.itemIndex & 0x03);
    output = WithBit(output, 0x04, f.CheckBoxRun.checked);
    s.outputFlags = WithBit(output, 0x80, f.ChkBoxRunSHT.checked);

    // Only bits 0x01, 0x10 and 0x80 of the part's program flags are touched. All other bits keep
    // their values.
    chip.programFlags = WithBit(chip.programFlags, 0x01, f.ChkBoxBlkEr.checked);
    chip.programFlags = WithBit(chip.programFlags, 0x10, f.ChkBoxEEP.checked);
    chip.programFlags = WithBit(chip.programFlags, 0x80, f.ChkBoxEnROP.checked);
    s.eepWriteAllowed = f.ChkBoxEEP.checked ? 1 : 0;

    chip.targetFlags = WithBit(chip.targetFlags, 0x10, f.ChkBoxEnWDT.checked);
}

void TakeTimes(Host& host) {
    const MainForm& f = host.form;
    ProgSettings& s = host.settings;
    s.autoDetect = Switch(f.ChkBoxAuto.checked);
    s.insertSettle = Units<std::uint8_t>(f.SpinEditIn, 30);
    s.removeSettle = Units<std::uint8_t>(f.SpinEditOut, 30);
    s.powerUpSettle = Units<std::uint8_t>(f.SpinEditVddTim, 10);
    // Sent in the unit of the power-up time: the raw millisecond value would not fit its byte.
    s.powerDownSettle = Units<std::uint8_t>(f.SpinEditPwdTim, 10);
    s.runTime = Units<std::uint16_t>(f.SpinEditRTM, 10);
}

void TakeCountLimit(Host& host) {
    MainForm& f = host.form;
    ProgSettings& s = host.settings;
    s.countLimitOn = Switch(f.CheckBoxCtrl.checked);
    s.countLimit =
        f.CheckBoxCtrl.checked ? static_cast<std::uint32_t>(f.SpinEditNum.value) : 0xFFFFFFFFu;
    // A zero limit can only come from a checked box with a spin value of 0. The click handler then
    // resets countLimitOn to 0.
    if (s.countLimit == 0) {
        // A limit of no parts is no limit at all; the box follows.
        f.CheckBoxCtrl.checked = false;
        CheckBoxCtrlClick(host);
    }
}

std::optional<Box> TakeSerialNumbers(Host& host) {
    const MainForm& f = host.form;
    SerialNumberSettings& sn = host.sn;
    sn.snLength = 4;
    sn.snEnable = Switch(f.CheckBoxSN.checked);

    // The increment is read even when the serial-number function is off, so a bad increment
    // refuses the command either way. Only the low 16 bits are kept: 0x10001 becomes 1.
    const NumberResult increment = ReadInteger(f.GainEdit.text);
    if (!increment) return Box{increment.error, BoxIcon::Error, BoxButtons::Ok};
    sn.snIncrement = static_cast<std::uint16_t>(*increment.value);

    if (!f.CheckBoxSN.checked) {
        // With the function off, the start number is zeroed and SNEdit1 is not read at all.
        sn.snStart = 0;
        return std::nullopt;
    }
    const NumberResult start = ReadInteger(f.SNEdit1.text);
    if (!start) return Box{start.error, BoxIcon::Error, BoxButtons::Ok};
    sn.snStart = static_cast<std::uint32_t>(*start.value);
    return std::nullopt;
}

}  // namespace

std::optional<Box> TakeSnapshotOrRefusal(Host& host) {
    // The serial-number step comes last, so its refusal cannot stop the flags, times or count
    // limit from being written.
    TakeFlags(host);
    TakeTimes(host);
    TakeCountLimit(host);
    return TakeSerialNumbers(host);
}

bool TakeSnapshot(Host& host) {
    const std::optional<Box> refusal = TakeSnapshotOrRefusal(host);
    // The box is shown here, and the false result tells the caller that the command must not
    // start.
    if (refusal) host.dialogs().Show(*refusal);
    return !refusal;
}

void CheckBoxCtrlClick(Host& host) {
    ApplyEnabledStates(host.form);
    host.settings.countLimitOn = Switch(host.form.CheckBoxCtrl.checked);
}

void ChkBoxAutoClick(Host& host) {
    ApplyEnabledStates(host.form);
}

void EnablerClick(Host& host, CheckMember box) {
    // The serial-number and count-limit boxes need their own handlers, because those also switch
    // their functions. Any other box only updates the enabled states.
    if (box == &MainForm::CheckBoxSN)
        CheckBoxSNClick(host);
    else if (box == &MainForm::CheckBoxCtrl)
        CheckBoxCtrlClick(host);
    else
        ApplyEnabledStates(host.form);
}

}  // namespace vexlon
