#include "project/project_settings.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/format.h"
#include "host/host.h"
#include "host/main_form.h"
#include "protocol/packet_crc.h"
#include "protocol/protocol.h"

namespace vexlon {

namespace {

// The job-controls record: magic, version, payload length, payload, check value.
constexpr char kMagic[] = "VXJC";
constexpr std::uint8_t kVersion = 1;
constexpr std::size_t kPayloadAt = 7;
constexpr std::size_t kMaxText = 64;

// Each control of the record with the caption an operator knows it by.
template <typename Control>
struct Named {
    Control MainForm::*control;
    const char* caption;
};

constexpr Named<CheckBox> kChecks[] = {
    {&MainForm::ChkBoxBlkEr, "非空报错退出 (ChkBoxBlkEr)"},
    {&MainForm::ChkBoxEnROP, "使能加密功能 (ChkBoxEnROP)"},
    {&MainForm::ChkBoxEEP, "允许擦写数据区 (ChkBoxEEP)"},
    {&MainForm::ChkBoxEnWDT, "Enable WatchDog (ChkBoxEnWDT)"},
    {&MainForm::CheckBoxOpt, "Program Option Byte (CheckBoxOpt)"},
    {&MainForm::CheckBoxSN, "添加序列号功能 (CheckBoxSN)"},
    {&MainForm::SNOrderChk, "大端模式(Big Endian) (SNOrderChk)"},
    {&MainForm::ChkBoxPCSN, "允许联机序列号 (ChkBoxPCSN)"},
    {&MainForm::ChkBoxSNDP, "序列号十进制显示 (ChkBoxSNDP)"},
    {&MainForm::CheckBoxCtrl, "限制烧写总数 (CheckBoxCtrl)"},
    {&MainForm::ChkBoxAuto, "自动芯片检测 (ChkBoxAuto)"},
    {&MainForm::ChkBoxRunSHT, "Run and then Shut (ChkBoxRunSHT)"},
    {&MainForm::ChkBoxVDD, "编程完成后关闭电源输出 (ChkBoxVDD)"},
    {&MainForm::CheckBoxRun, "编程完成后启动芯片 (CheckBoxRun)"},
};

struct RadioField {
    Named<RadioGroup> named;
    int items;
};
constexpr RadioField kRadios[] = {{{&MainForm::RadioGpVolt, "接口电平 (RadioGpVolt)"}, 2},
                                  {{&MainForm::RadioGroupBitF, "编程速度 (RadioGroupBitF)"}, 2},
                                  {{&MainForm::RadioGrpRST, "复位信号（RESET） (RadioGrpRST)"}, 3}};

constexpr Named<SpinEdit> kSpins[] = {
    {&MainForm::SpinEditNum, "最大烧写数量 (SpinEditNum)"},
    {&MainForm::SpinEditIn, "芯片放入稳定时间(ms) (SpinEditIn)"},
    {&MainForm::SpinEditOut, "芯片拿开稳定时间(ms) (SpinEditOut)"},
    {&MainForm::SpinEditVddTim, "上电稳定时间(ms) (SpinEditVddTim)"},
    {&MainForm::SpinEditPwdTim, "掉电稳定时间(ms) (SpinEditPwdTim)"},
    {&MainForm::SpinEditRTM, "SpinEditRTM"},
};

constexpr Named<Edit> kTexts[] = {{&MainForm::SNEdit1, "序列号1初值 (SNEdit1)"},
                                  {&MainForm::GainEdit, "序列号增量 (GainEdit)"},
                                  {&MainForm::AddrEdit, "序列号地址 (AddrEdit)"}};

// The enabled states that follow the check boxes, as their click handlers set them.
void ApplyReactions(MainForm& form) {
    const bool sn = form.CheckBoxSN.checked;
    form.AddrEdit.enabled = form.SNEdit1.enabled = form.GainEdit.enabled = sn;
    form.SNOrderChk.enabled = form.ChkBoxPCSN.enabled = sn;
    form.SpinEditNum.enabled = form.CheckBoxCtrl.checked;
    form.SpinEditIn.enabled = form.SpinEditOut.enabled = form.ChkBoxAuto.checked;
}

constexpr std::size_t kCheckCount = std::size(kChecks);
constexpr std::size_t kRadioCount = std::size(kRadios);
constexpr std::size_t kSpinCount = std::size(kSpins);
constexpr std::size_t kTextCount = std::size(kTexts);

// The record's values; a value the control cannot hold stays empty and is named.
struct JobControls {
    std::array<std::optional<bool>, kCheckCount> checks{};
    std::array<std::optional<int>, kRadioCount> radios{};
    std::array<std::optional<int>, kSpinCount> spins{};
    std::array<std::optional<std::string>, kTextCount> texts{};
    std::vector<std::string> refused;
};

// Reads the payload's layout strictly (a record cut short or too long is damaged as a whole)
// and its values one by one.
bool ReadPayload(const std::uint8_t* p, std::size_t length, const MainForm& form,
                 JobControls& out) {
    std::size_t at = 0;
    auto take = [&](std::size_t n) -> const std::uint8_t* {
        if (length - at < n) return nullptr;
        const std::uint8_t* q = p + at;
        at += n;
        return q;
    };
    for (std::size_t i = 0; i < kCheckCount; ++i) {
        const std::uint8_t* b = take(1);
        if (!b) return false;
        if (*b <= 1)
            out.checks[i] = *b == 1;
        else
            out.refused.push_back(
                Format("%s: %u is not a check box state", kChecks[i].caption, *b));
    }
    for (std::size_t i = 0; i < kRadioCount; ++i) {
        const std::uint8_t* b = take(1);
        if (!b) return false;
        if (*b < kRadios[i].items)
            out.radios[i] = *b;
        else
            out.refused.push_back(
                Format("%s: item %u does not exist", kRadios[i].named.caption, *b));
    }
    for (std::size_t i = 0; i < kSpinCount; ++i) {
        const std::uint8_t* b = take(4);
        if (!b) return false;
        const SpinEdit& s = form.*kSpins[i].control;
        const auto value = static_cast<std::int32_t>(GetLe32(b));
        if (value >= s.minValue && value <= s.maxValue)
            out.spins[i] = value;
        else
            out.refused.push_back(Format("%s: %d is outside %d to %d", kSpins[i].caption, value,
                                         s.minValue, s.maxValue));
    }
    for (std::size_t i = 0; i < kTextCount; ++i) {
        const std::uint8_t* n = take(1);
        if (!n || *n > kMaxText) return false;
        const std::uint8_t* chars = take(*n);
        if (!chars) return false;
        std::string text(reinterpret_cast<const char*>(chars), *n);
        const Edit& e = form.*kTexts[i].control;
        if (e.maxLength > 0 && *n > e.maxLength)
            out.refused.push_back(Format("%s: \"%s\" is longer than %d characters",
                                         kTexts[i].caption, text.c_str(), e.maxLength));
        else
            out.texts[i] = std::move(text);
    }
    return at == length;
}

void Apply(const JobControls& c, MainForm& form) {
    for (std::size_t i = 0; i < kCheckCount; ++i)
        if (c.checks[i]) (form.*kChecks[i].control).checked = *c.checks[i];
    for (std::size_t i = 0; i < kRadioCount; ++i)
        if (c.radios[i]) (form.*kRadios[i].named.control).itemIndex = *c.radios[i];
    for (std::size_t i = 0; i < kSpinCount; ++i)
        if (c.spins[i]) (form.*kSpins[i].control).value = *c.spins[i];
    for (std::size_t i = 0; i < kTextCount; ++i)
        if (c.texts[i]) (form.*kTexts[i].control).text = *c.texts[i];
    ApplyReactions(form);
}

// Configuration block offsets the request builders leave to plain numbers.
constexpr std::size_t kCountLimitOnAt = 84;
constexpr std::size_t kCountLimitAt = 86;

bool BlockChecksHold(const std::uint8_t* b) {
    if (std::memcmp(b, kConfigMagic, sizeof kConfigMagic) != 0) return false;
    if (GetLe16(b + kConfigCrcOffset) != PacketCrc(b, 0, kConfigCrcOffset - 1)) return false;
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i < kConfigSumOffset; ++i)
        sum = static_cast<std::uint16_t>(sum + b[i]);
    return GetLe16(b + kConfigSumOffset) == sum;
}

}  // namespace

void SaveJobControls(const MainForm& form, std::uint8_t* out) {
    std::memset(out, 0, kJobControlsSize);
    std::memcpy(out, kMagic, 4);
    out[4] = kVersion;
    std::uint8_t* p = out + kPayloadAt;
    for (const auto& check : kChecks)
        *p++ = (form.*check.control).checked ? 1 : 0;
    for (const RadioField& r : kRadios)
        *p++ = static_cast<std::uint8_t>(
            std::clamp((form.*r.named.control).itemIndex, 0, r.items - 1));
    for (const auto& spin : kSpins) {
        PutLe32(p, static_cast<std::uint32_t>((form.*spin.control).value));
        p += 4;
    }
    for (const auto& text : kTexts) {
        const std::string& t = (form.*text.control).text;
        const std::size_t n = std::min(t.size(), kMaxText);
        *p++ = static_cast<std::uint8_t>(n);
        std::memcpy(p, t.data(), n);
        p += n;
    }
    const std::size_t length = static_cast<std::size_t>(p - (out + kPayloadAt));
    PutLe16(out + 5, static_cast<std::uint32_t>(length));
    PutLe16(p, PacketCrc(out, 0, kPayloadAt + length - 1));
}

namespace {

// Reads a record; false when it is missing, damaged or of an unknown version.
bool ReadRecord(const std::uint8_t* in, const MainForm& form, JobControls& controls) {
    if (std::memcmp(in, kMagic, 4) != 0 || in[4] != kVersion) return false;
    const std::size_t length = GetLe16(in + 5);
    if (kPayloadAt + length + 2 > kJobControlsSize) return false;
    if (GetLe16(in + kPayloadAt + length) != PacketCrc(in, 0, kPayloadAt + length - 1))
        return false;
    return ReadPayload(in + kPayloadAt, length, form, controls);
}

}  // namespace

std::vector<std::string> CheckJobControls(const std::uint8_t* in, const MainForm& form) {
    JobControls controls;
    if (!ReadRecord(in, form, controls)) return {kNoJobControls};
    return controls.refused;
}

std::vector<std::string> RestoreJobControls(const std::uint8_t* in, MainForm& form) {
    JobControls controls;
    if (!ReadRecord(in, form, controls)) return {kNoJobControls};
    Apply(controls, form);
    return controls.refused;
}

bool ConfigurationBlockHolds(const std::uint8_t* block) {
    return BlockChecksHold(block);
}

bool RestoreFromConfigurationBlock(Host& host, const std::uint8_t* b) {
    if (!BlockChecksHold(b)) return false;
    const std::uint8_t* param = b + kConfigParameterOffset;
    ProgSettings& s = host.settings;
    s.autoDetect = param[7];
    s.snFlags = param[32];
    s.supplyFlags = param[33];
    s.outputFlags = param[34];
    host.chip.targetFlags = param[35];
    host.chip.programFlags = param[36];
    host.chip.familyFlags = param[37];
    s.powerUpSettle = param[42];
    s.powerDownSettle = param[43];
    s.insertSettle = param[44];
    s.removeSettle = param[45];
    s.runTime = GetLe16(param + 62);
    s.writeOptionBytes = (s.supplyFlags & 0x20) ? 1 : 0;
    s.eepWriteAllowed = (host.chip.programFlags & 0x10) ? 1 : 0;
    s.countLimitOn = b[kCountLimitOnAt];
    s.countLimit = GetLe32(b + kCountLimitAt);

    SerialNumberSettings& sn = host.sn;
    sn.snEnable = b[kConfigSerialOffset];
    sn.snLength = b[kConfigSerialOffset + 1];
    sn.snIncrement = GetLe16(b + kConfigSerialOffset + 2);
    sn.snWord = GetLe32(b + kConfigSerialOffset + 4);
    sn.snStart = GetLe32(b + kConfigSerialOffset + 8);
    std::copy_n(b + kConfigOptionOffset, kOptionAreaSize, host.chip.optionArea.begin());
    return true;
}

}  // namespace vexlon
