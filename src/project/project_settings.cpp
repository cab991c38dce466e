#include "project/project_settings.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/format.h"
#include "host/host.h"
#include "host/main_form.h"
#include "host/settings_table.h"
#include "protocol/packet_crc.h"
#include "protocol/protocol.h"

namespace vexlon {

namespace {

// The job-controls record: magic, version, payload length, payload, check value.
constexpr char kMagic[] = "VXJC";
constexpr std::uint8_t kVersion = 1;
constexpr std::size_t kPayloadAt = 7;
constexpr std::size_t kMaxText = 64;

// The record keeps the settings table's rows in its order: a byte for a check box or a radio
// group, four for a spin edit, a length and the characters for a text field.

// What a refusal names a control by: its caption and its name, or its name alone.
std::string Named(const SettingRow& row) {
    return *row.caption ? Format("%s (%s)", row.caption, row.name) : std::string(row.name);
}

// A value of the record: the number of a check box, radio group or spin edit, or a text.
struct Value {
    int number = 0;
    std::string text;
};

// The record's values, one a row; a value the control cannot hold stays empty and is named.
struct JobControls {
    std::vector<std::optional<Value>> values;
    std::vector<std::string> refused;
};

// Reads one row's value; false when the payload ends before it (the record is damaged).
template <typename Take>
bool ReadValue(const SettingRow& row, Take take, const MainForm& form, JobControls& out) {
    std::optional<Value>& value = out.values.emplace_back();
    switch (row.kind()) {
        case SettingKind::Check: {
            const std::uint8_t* b = take(1);
            if (!b) return false;
            if (*b <= 1)
                value = Value{*b, {}};
            else
                out.refused.push_back(
                    Format("%s: %u is not a check box state", Named(row).c_str(), *b));
            return true;
        }
        case SettingKind::Radio: {
            const std::uint8_t* b = take(1);
            if (!b) return false;
            if (*b <= row.max)
                value = Value{*b, {}};
            else
                out.refused.push_back(Format("%s: item %u does not exist", Named(row).c_str(), *b));
            return true;
        }
        case SettingKind::Spin: {
            const std::uint8_t* b = take(4);
            if (!b) return false;
            const SpinEdit& s = form.*std::get<SpinMember>(row.control);
            const auto number = static_cast<std::int32_t>(GetLe32(b));
            if (number >= s.minValue && number <= s.maxValue)
                value = Value{number, {}};
            else
                out.refused.push_back(Format("%s: %d is outside %d to %d", Named(row).c_str(),
                                             number, s.minValue, s.maxValue));
            return true;
        }
        case SettingKind::Text: {
            const std::uint8_t* n = take(1);
            if (!n || *n > kMaxText) return false;
            const std::uint8_t* chars = take(*n);
            if (!chars) return false;
            std::string text(reinterpret_cast<const char*>(chars), *n);
            const Edit& e = form.*std::get<TextMember>(row.control);
            if (e.maxLength > 0 && *n > e.maxLength)
                out.refused.push_back(Format("%s: \"%s\" is longer than %d characters",
                                             Named(row).c_str(), text.c_str(), e.maxLength));
            else
                value = Value{0, std::move(text)};
            return true;
        }
    }
    return false;
}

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
    for (const SettingRow& row : SettingsTable())
        if (!ReadValue(row, take, form, out)) return false;
    return at == length;
}

void Apply(const JobControls& c, MainForm& form) {
    const std::span<const SettingRow> rows = SettingsTable();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!c.values[i]) continue;
        const Value& v = *c.values[i];
        std::visit(
            [&](auto member) {
                auto& control = form.*member;
                using C = std::remove_reference_t<decltype(control)>;
                if constexpr (std::is_same_v<C, CheckBox>)
                    control.checked = v.number == 1;
                else if constexpr (std::is_same_v<C, RadioGroup>)
                    control.itemIndex = v.number;
                else if constexpr (std::is_same_v<C, SpinEdit>)
                    control.value = v.number;
                else
                    control.text = v.text;
            },
            rows[i].control);
    }
    ApplyEnabledStates(form);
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
    for (const SettingRow& row : SettingsTable()) {
        std::visit(
            [&](auto member) {
                const auto& control = form.*member;
                using C = std::remove_cvref_t<decltype(control)>;
                if constexpr (std::is_same_v<C, CheckBox>) {
                    *p++ = control.checked ? 1 : 0;
                } else if constexpr (std::is_same_v<C, RadioGroup>) {
                    *p++ = static_cast<std::uint8_t>(std::clamp(control.itemIndex, 0, row.max));
                } else if constexpr (std::is_same_v<C, SpinEdit>) {
                    PutLe32(p, static_cast<std::uint32_t>(control.value));
                    p += 4;
                } else {
                    const std::size_t n = std::min(control.text.size(), kMaxText);
                    *p++ = static_cast<std::uint8_t>(n);
                    std::memcpy(p, control.text.data(), n);
                    p += n;
                }
            },
            row.control);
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
