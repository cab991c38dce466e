/*
 * Saves and restores the main window's job controls as a checked binary record, and takes
 * programming settings over from a configuration block. Tables of member pointers fix both which
 * controls are kept and their byte order, and SaveJobControls and ReadPayload walk those tables
 * alike. A restore checks the magic, version, length and CRC, then parses every value into
 * JobControls against the live controls' limits before Apply touches the form, so a failure leaves
 * the form unchanged. The configuration block is taken over only when its magic, CRC and byte sum
 * all hold.
 */
#include "app/project_settings.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <string>

#include "app/host.h"
#include "app/main_form.h"
#include "link/packet_crc.h"
#include "link/protocol.h"

namespace vexlon {

namespace {

// The job-controls record: magic, version, payload length, payload, check value.
constexpr char kMagic[] = "VXJC";
constexpr std::uint8_t kVersion = 1;
// Bytes 0-3 hold the magic, byte 4 the version and bytes 5-6 the little-endian payload length; the
// payload follows, then a two-byte check value.
constexpr std::size_t kPayloadAt = 7;
// With 14 checks, 3 radios, 6 four-byte spins and 3 texts, the payload is at most 14 + 3 + 24 + 3
// × 65 = 236 bytes, which fits in 512 together with the header and check value.
constexpr std::size_t kMaxText = 64;

constexpr CheckBox MainForm::*kChecks[] = {
    &MainForm::ChkBoxBlkEr, &MainForm::ChkBoxEnROP,  &MainForm::ChkBoxEEP,  &MainForm::ChkBoxEnWDT,
    &MainForm::CheckBoxOpt, &MainForm::CheckBoxSN,   &MainForm::SNOrderChk, &MainForm::ChkBoxPCSN,
    &MainForm::ChkBoxSNDP,  &MainForm::CheckBoxCtrl, &MainForm::ChkBoxAuto, &MainForm::ChkBoxRunSHT,
    &MainForm::ChkBoxVDD,   &MainForm::CheckBoxRun,
};

struct RadioField {
    RadioGroup MainForm::*group;
    // Number of items; a stored index must be below it.
    int items;
};
constexpr RadioField kRadios[] = {
    {&MainForm::RadioGpVolt, 2}, {&MainForm::RadioGroupBitF, 2}, {&MainForm::RadioGrpRST, 3}};

constexpr SpinEdit MainForm::*kSpins[] = {&MainForm::SpinEditNum,    &MainForm::SpinEditIn,
                                          &MainForm::SpinEditOut,    &MainForm::SpinEditVddTim,
                                          &MainForm::SpinEditPwdTim, &MainForm::SpinEditRTM};

constexpr Edit MainForm::*kTexts[] = {&MainForm::SNEdit1, &MainForm::GainEdit, &MainForm::AddrEdit};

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

// The record's values, checked against what the controls can hold before any is applied.
struct JobControls {
    std::array<bool, kCheckCount> checks{};
    std::array<int, kRadioCount> radios{};
    std::array<int, kSpinCount> spins{};
    std::array<std::string, kTextCount> texts{};
};

bool ReadPayload(const std::uint8_t* p, std::size_t length, const MainForm& form,
                 JobControls& out) {
    std::size_t at = 0;
    // Hands out the next n bytes, or null when fewer remain; testing length - at avoids
    // overflowing at + n, and at never passes length.
    auto take = [&](std::size_t n) -> const std::uint8_t* {
        if (length - at < n) return nullptr;
        const std::uint8_t* q = p + at;
        at += n;
        return q;
    };
    for (std::size_t i = 0; i < kCheckCount; ++i) {
        const std::uint8_t* b = take(1);
        // Only 0 or 1 is a check box value.
        if (!b || *b > 1) return false;
        out.checks[i] = *b == 1;
    }
    for (std::size_t i = 0; i < kRadioCount; ++i) {
        const std::uint8_t* b = take(1);
        if (!b || *b >= kRadios[i].items) return false;
        out.radios[i] = *b;
    }
    for (std::size_t i = 0; i < kSpinCount; ++i) {
        const std::uint8_t* b = take(4);
        if (!b) return false;
        const SpinEdit& s = form.*kSpins[i];
        // The four little-endian bytes are read as signed, so a saved negative value comes back as
        // itself; it must lie within the live control's range.
        const auto value = static_cast<std::int32_t>(GetLe32(b));
        if (value < s.minValue || value > s.maxValue) return false;
        out.spins[i] = value;
    }
    for (std::size_t i = 0; i < kTextCount; ++i) {
        const std::uint8_t* n = take(1);
        if (!n) return false;
        const Edit& e = form.*kTexts[i];
        // A length over 64, or over the edit's maxLength when it has one, rejects the record
        // before its bytes are taken.
        if (*n > kMaxText || (e.maxLength > 0 && *n > e.maxLength)) return false;
        const std::uint8_t* chars = take(*n);
        if (!chars) return false;
        out.texts[i].assign(reinterpret_cast<const char*>(chars), *n);
    }
    // Trailing bytes that the tables do not account for also reject the record.
    return at == length;
}

void Apply(const JobControls& c, MainForm& form) {
    for (std::size_t i = 0; i < kCheckCount; ++i)
        (form.*kChecks[i]).checked = c.checks[i];
    for (std::size_t i = 0; i < kRadioCount; ++i)
        (form.*kRadios[i].group).itemIndex = c.radios[i];
    for (std::size_t i = 0; i < kSpinCount; ++i)
        (form.*kSpins[i]).value = c.spins[i];
    for (std::size_t i = 0; i < kTextCount; ++i)
        (form.*kTexts[i]).text = c.texts[i];
    // Values are set directly, not through the click handlers, so the enabled states must be
    // derived here.
    ApplyReactions(form);
}

// Configuration block offsets the request builders leave to plain numbers.
constexpr std::size_t kCountLimitOnAt = 84;
constexpr std::size_t kCountLimitAt = 86;

bool BlockChecksHold(const std::uint8_t* b) {
    if (std::memcmp(b, kConfigMagic, sizeof kConfigMagic) != 0) return false;
    // The CRC range ends just before the CRC's own offset.
    if (GetLe16(b + kConfigCrcOffset) != PacketCrc(b, 0, kConfigCrcOffset - 1)) return false;
    std::uint16_t sum = 0;
    // The sum adds every byte before the sum field and wraps at 16 bits: 300 bytes of 0xFF give
    // 76500 - 65536 = 10964.
    for (std::size_t i = 0; i < kConfigSumOffset; ++i)
        sum = static_cast<std::uint16_t>(sum + b[i]);
    return GetLe16(b + kConfigSumOffset) == sum;
}

}  // namespace

void SaveJobControls(const MainForm& form, std::uint8_t* out) {
    // The whole 512 bytes are zeroed, so every byte after the check value is zero.
    std::memset(out, 0, kJobControlsSize);
    std::memcpy(out, kMagic, 4);
    out[4] = kVersion;
    std::uint8_t* p = out + kPayloadAt;
    for (auto check : kChecks)
        *p++ = (form.*check).checked ? 1 : 0;
    for (const RadioField& r : kRadios)
        *p++ = static_cast<std::uint8_t>(std::clamp((form.*r.group).itemIndex, 0, r.items - 1));
    for (auto spin : kSpins) {
        PutLe32(p, static_cast<std::uint32_t>((form.*spin).value));
        p += 4;
    }
    for (auto text : kTexts) {
        const std::string& t = (form.*text).text;
        const std::size_t n = std::min(t.size(), kMaxText);
        *p++ = static_cast<std::uint8_t>(n);
        std::memcpy(p, t.data(), n);
        p += n;
    }
    const std::size_t length = static_cast<std::size_t>(p - (out + kPayloadAt));
    PutLe16(out + 5, static_cast<std::uint32_t>(length));
    // The check value follows the payload directly, and its range ends at the payload's last byte.
    PutLe16(p, PacketCrc(out, 0, kPayloadAt + length - 1));
}

bool RestoreJobControls(const std::uint8_t* in, MainForm& form) {
    if (std::memcmp(in, kMagic, 4) != 0 || in[4] != kVersion) return false;
    const std::size_t length = GetLe16(in + 5);
    // Rejects a length that would put the check value past the record; 503 is the largest
    // accepted, since 7 + 503 + 2 = 512.
    if (kPayloadAt + length + 2 > kJobControlsSize) return false;
    if (GetLe16(in + kPayloadAt + length) != PacketCrc(in, 0, kPayloadAt + length - 1))
        return false;
    JobControls controls;
    if (!ReadPayload(in + kPayloadAt, length, form, controls)) return false;
    Apply(controls, form);
    return true;
}

bool RestoreFromConfigurationBlock(Host& host, const std::uint8_t* b) {
    // The checks run before any field is written, so a failing block changes nothing.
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
    // Derived flags: bit 0x20 of supplyFlags gives writeOptionBytes (0x24 gives 1), and bit 0x10
    // of programFlags gives eepWriteAllowed.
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
