/*
 * Moves the window's job controls to and from two byte forms. One is a job-controls record of
 * magic, version, length, one value per settings-table row and a PacketCrc check value, written by
 * SaveJobControls and parsed by ReadRecord. The other is a configuration block whose checked
 * parameter bytes BlockControls maps back to control values. Both fill a JobControls with one
 * optional Value per row in table order plus messages for refused values, and Apply writes the
 * present values into the form. ControlsOfProject prefers the record stored after the block in a
 * project's configuration and falls back to the block.
 */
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
#include "job/serial_numbers.h"
#include "protocol/packet_crc.h"
#include "protocol/protocol.h"

namespace vexlon {

namespace {

// The job-controls record: magic, version, payload length, payload, check value.
constexpr char kMagic[] = "VXJC";
constexpr std::uint8_t kVersion = 1;
// Four magic bytes, a version byte and a two-byte payload length come first, so the payload starts
// at 7.
constexpr std::size_t kPayloadAt = 7;
// Saved texts are cut to 64 characters, and a stored length above 64 marks the record as damaged.
constexpr std::size_t kMaxText = 64;

// The record keeps the settings table's rows in its order: a byte for a check box or a radio
// group, four for a spin edit, a length and the characters for a text field.

// What a refusal names a control by: its caption and its name, or its name alone.
std::string Named(const SettingRow& row) {
    // caption is a C string; an empty one gives the name alone.
    return *row.caption ? Format("%s (%s)", row.caption, row.name) : std::string(row.name);
}

// A value of the record: the number of a check box, radio group or spin edit, or a text.
struct Value {
    // number serves check boxes, radio groups and spin edits; text is used only for text fields.
    int number = 0;
    std::string text;
};

// The record's values, one a row; a value the control cannot hold stays empty and is named.
struct JobControls {
    // Index i belongs to row i of SettingsTable(); Apply relies on that pairing.
    std::vector<std::optional<Value>> values;
    std::vector<UnrestoredSetting> refused;

    void Refuse(const SettingRow& row, std::string text) {
        // Copies the row's reachesUnits into the message, so callers can tell which refusals
        // matter for the units.
        refused.push_back({std::move(text), row.reachesUnits});
    }
};

std::vector<std::string> Texts(const std::vector<UnrestoredSetting>& settings) {
    std::vector<std::string> texts;
    for (const UnrestoredSetting& s : settings)
        texts.push_back(s.text);
    return texts;
}

// Reads one row's value; false when the payload ends before it (the record is damaged).
template <typename Take>
bool ReadValue(const SettingRow& row, Take take, const MainForm& form, JobControls& out) {
    // The slot is added before reading, so values stays paired with rows even when a value is
    // refused.
    std::optional<Value>& value = out.values.emplace_back();
    switch (row.kind()) {
        case SettingKind::Check: {
            const std::uint8_t* b = take(1);
            if (!b) return false;
            if (*b <= 1)
                value = Value{*b, {}};
            else
                out.Refuse(row, Format("%s: %u is not a check box state", Named(row).c_str(), *b));
            return true;
        }
        case SettingKind::Radio: {
            const std::uint8_t* b = take(1);
            if (!b) return false;
            // row.max is the highest item index; the byte is unsigned, so no negative index
            // reaches the form.
            if (*b <= row.max)
                value = Value{*b, {}};
            else
                out.Refuse(row, Format("%s: item %u does not exist", Named(row).c_str(), *b));
            return true;
        }
        case SettingKind::Spin: {
            const std::uint8_t* b = take(4);
            if (!b) return false;
            // The range comes from the form passed in, so whether a record is accepted depends on
            // that form's minValue and maxValue.
            const SpinEdit& s = form.*std::get<SpinMember>(row.control);
            // The four bytes are read as signed, so FF FF FF FF reads as -1.
            const auto number = static_cast<std::int32_t>(GetLe32(b));
            if (number >= s.minValue && number <= s.maxValue)
                value = Value{number, {}};
            else
                out.Refuse(row, Format("%s: %d is outside %d to %d", Named(row).c_str(), number,
                                       s.minValue, s.maxValue));
            return true;
        }
        case SettingKind::Text: {
            const std::uint8_t* n = take(1);
            // A length over kMaxText ends the whole read as damage rather than a refusal, because
            // SaveJobControls never writes one.
            if (!n || *n > kMaxText) return false;
            const std::uint8_t* chars = take(*n);
            if (!chars) return false;
            std::string text(reinterpret_cast<const char*>(chars), *n);
            const Edit& e = form.*std::get<TextMember>(row.control);
            // A maxLength of 0 sets no limit. A text that fits the record but not the field is
            // refused and the read goes on.
            if (e.maxLength > 0 && *n > e.maxLength)
                out.Refuse(row, Format("%s: \"%s\" is longer than %d characters",
                                       Named(row).c_str(), text.c_str(), e.maxLength));
            else
                value = Value{0, std::move(text)};
            return true;
        }
    }
    // A kind not handled above ends the read as damage.
    return false;
}

// Reads the payload's layout strictly (a record cut short or too long is damaged as a whole)
// and its values one by one.
bool ReadPayload(const std::uint8_t* p, std::size_t length, const MainForm& form,
                 JobControls& out) {
    std::size_t at = 0;
    // Returns a pointer to the next n payload bytes and advances, or nullptr without advancing
    // when fewer remain.
    auto take = [&](std::size_t n) -> const std::uint8_t* {
        if (length - at < n) return nullptr;
        const std::uint8_t* q = p + at;
        at += n;
        return q;
    };
    for (const SettingRow& row : SettingsTable())
        if (!ReadValue(row, take, form, out)) return false;
    // Bytes left over after the last row also mark the record as damaged.
    return at == length;
}

// c.values must hold one entry per table row, as both readers build it; a row with no value keeps
// the control's current setting.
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
    // Runs after every value is set, so enabled states follow the restored values.
    ApplyEnabledStates(form);
}

// Three checks in turn, each ending the test on failure: the magic, the stored little-endian
// PacketCrc, and a 16-bit wrapping sum of every byte before kConfigSumOffset.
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
    // out must hold kJobControlsSize bytes; zeroing first leaves every byte after the check value
    // zero.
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
                    // Stores the int's bits, which ReadValue reads back as signed.
                    PutLe32(p, static_cast<std::uint32_t>(control.value));
                    p += 4;
                } else {
                    // Texts longer than kMaxText are cut; the length byte records the cut length.
                    const std::size_t n = std::min(control.text.size(), kMaxText);
                    *p++ = static_cast<std::uint8_t>(n);
                    std::memcpy(p, control.text.data(), n);
                    p += n;
                }
            },
            row.control);
    }
    const std::size_t length = static_cast<std::size_t>(p - (out + kPayloadAt));
    // The payload length is known only after every row is written, so it goes into the gap left at
    // offset 5.
    PutLe16(out + 5, static_cast<std::uint32_t>(length));
    // The check value goes right after the payload and is computed over the same span ReadRecord
    // recomputes: magic, version, length and payload.
    PutLe16(p, PacketCrc(out, 0, kPayloadAt + length - 1));
}

namespace {

// Reads a record; false when it is missing, damaged or of an unknown version.
bool ReadRecord(const std::uint8_t* in, const MainForm& form, JobControls& controls) {
    if (std::memcmp(in, kMagic, 4) != 0 || in[4] != kVersion) return false;
    const std::size_t length = GetLe16(in + 5);
    // A length that would put the check value past the record area counts as damage, so the check
    // value is never read out of bounds.
    if (kPayloadAt + length + 2 > kJobControlsSize) return false;
    if (GetLe16(in + kPayloadAt + length) != PacketCrc(in, 0, kPayloadAt + length - 1))
        return false;
    return ReadPayload(in + kPayloadAt, length, form, controls);
}

}  // namespace

std::vector<std::string> CheckJobControls(const std::uint8_t* in, const MainForm& form) {
    JobControls controls;
    // A missing or damaged record yields the single kNoJobControls message instead of per-control
    // refusals.
    if (!ReadRecord(in, form, controls)) return {kNoJobControls};
    return Texts(controls.refused);
}

std::vector<std::string> RestoreJobControls(const std::uint8_t* in, MainForm& form) {
    JobControls controls;
    if (!ReadRecord(in, form, controls)) return {kNoJobControls};
    // Applied only when the whole record read; refused rows keep their current values.
    Apply(controls, form);
    return Texts(controls.refused);
}

namespace {

// A switch byte in the block reads as on at 15 and off at 0; any other value is refused.
constexpr std::uint8_t kSwitchOn = 15;
// Bit of the header's serial-number display flags that selects decimal display.
constexpr std::uint8_t kSnDecimalBit = 0x01;
// The output-flag bits the window's controls set: the reset item, start, supply and run-then-shut.
constexpr std::uint8_t kOutputBitsOfControls = 0x03 | 0x04 | 0x10 | 0x80;
// The increment field holds four characters: "0x%02x" up to 0xFF, decimal above.
constexpr unsigned kMaxIncrementText = 9999;

bool Is(const SettingRow& row, SettingControl control) {
    return row.control == control;
}

// The controls a configuration block gives, one value a row. A row whose value the block does
// not keep stays empty and is named; so does a value the control cannot hold, which is never
// brought into range.
class BlockControls {
  public:
    // block must hold a whole configuration block; p_ points at its parameter area, and the
    // decimal flag comes from the project header, not the block.
    BlockControls(const std::uint8_t* block, std::uint8_t snDisplayFlags, const MainForm& form)
        : b_(block),
          p_(block + kConfigParameterOffset),
          decimal_(snDisplayFlags & kSnDecimalBit),
          form_(form) {}

    // Matches each row in table order through ValueOf, which also gathers refusals in out_; the
    // result is moved out to the caller.
    JobControls Read() {
        for (const SettingRow& row : SettingsTable())
            out_.values.push_back(ValueOf(row));
        return std::move(out_);
    }

  private:
    using M = MainForm;

    // Tests the row against each known control in turn, and the first match decides.
    std::optional<Value> ValueOf(const SettingRow& row) {
        const std::uint8_t output = p_[kParamOutputFlags];
        const std::uint8_t supply = p_[kParamSupplyFlags];
        const std::uint8_t program = p_[kParamProgramFlags];
        const std::uint8_t* sn = b_ + kConfigSerialOffset;
        if (Is(row, &M::ChkBoxBlkEr)) return Bit(program, 0x01);
        if (Is(row, &M::ChkBoxEnROP)) return Bit(program, 0x80);
        if (Is(row, &M::ChkBoxEEP)) return Bit(program, 0x10);
        if (Is(row, &M::ChkBoxEnWDT)) return Bit(p_[kParamTargetFlags], 0x10);
        if (Is(row, &M::CheckBoxOpt)) return Bit(supply, 0x20);
        if (Is(row, &M::CheckBoxSN)) return Switch(row, sn[0]);
        if (Is(row, &M::SNOrderChk)) {
            // The snapshot writes the whole byte: only these two values come back from the box.
            const std::uint8_t flags = p_[kParamSnFlags];
            if (flags == 0x40 || flags == 0x60) return Bit(flags, 0x20);
            return Refuse(row,
                          Format("serial-number flags 0x%02x are neither 0x40 nor 0x60", flags));
        }
        if (Is(row, &M::ChkBoxSNDP)) return Value{decimal_ ? 1 : 0, {}};  // the header keeps it
        if (Is(row, &M::CheckBoxCtrl)) return Switch(row, b_[kConfigCountLimitOnOffset]);
        if (Is(row, &M::ChkBoxAuto)) return Switch(row, p_[kParamAutoDetect]);
        if (Is(row, &M::ChkBoxRunSHT)) return Bit(output, 0x80);
        // Inverted: bit 0x10 set means the box is unchecked.
        if (Is(row, &M::ChkBoxVDD)) return Value{(output & 0x10) ? 0 : 1, {}};
        if (Is(row, &M::CheckBoxRun)) return Bit(output, 0x04);
        if (Is(row, &M::RadioGpVolt)) {
            // Bit 0 set gives item 1 whatever bit 1 holds, and both bits clear give item 0; only
            // bit 1 set alone is refused.
            if (supply & 0x01) return Value{1, {}};
            if ((supply & 0x03) == 0) return Value{0, {}};
            return Refuse(row, Format("supply flags 0x%02x give no interface level", supply));
        }
        if (Is(row, &M::RadioGrpRST)) {
            // Any output bit outside the four refuses the reset item, even though the other output
            // check boxes read only their own bits.
            if (output & ~kOutputBitsOfControls)
                return Refuse(row, Format("output flags 0x%02x hold bits no control sets", output));
            // The low two bits are the reset item: 0x83 gives item 3, which is refused when
            // row.max is 2.
            if ((output & 0x03) > row.max)
                return Refuse(row, Format("item %u does not exist", unsigned(output & 0x03)));
            return Value{output & 0x03, {}};
        }
        if (Is(row, &M::SpinEditNum)) {
            if (b_[kConfigCountLimitOnOffset] != kSwitchOn)
                return NotKept(row, "not kept while the count limit is off");
            const std::uint32_t limit = GetLe32(b_ + kConfigCountLimitOffset);
            // A limit of no parts is switched off by the next snapshot; the block says it is on.
            if (limit == 0) return Refuse(row, "a limit of 0 parts is no limit here");
            return Spin(row, limit);
        }
        // The block keeps these two times in steps of 30, so a byte of 5 gives 150; the power and
        // run times below use steps of 10.
        if (Is(row, &M::SpinEditIn)) return Spin(row, p_[kParamInsertSettle] * 30u);
        if (Is(row, &M::SpinEditOut)) return Spin(row, p_[kParamRemoveSettle] * 30u);
        if (Is(row, &M::SpinEditVddTim)) return Spin(row, p_[kParamPowerUpSettle] * 10u);
        if (Is(row, &M::SpinEditPwdTim)) return Spin(row, p_[kParamPowerDownSettle] * 10u);
        if (Is(row, &M::SpinEditRTM)) return Spin(row, GetLe16(p_ + kParamRunTime) * 10u);
        if (Is(row, &M::SNEdit1)) {
            if (sn[0] != kSwitchOn)
                return NotKept(row, "not kept while the serial-number function is off");
            // The start value is shown in decimal or in the other form, as the header's flag says.
            return Value{0, SerialText(GetLe32(sn + 8), decimal_)};
        }
        if (Is(row, &M::GainEdit)) {
            const unsigned increment = GetLe16(sn + 2);
            // An increment of 16 shows as 0x10, 300 as 300, and 10000 is refused.
            if (increment <= 0xFF) return Value{0, Format("0x%02x", increment)};
            if (increment <= kMaxIncrementText) return Value{0, std::to_string(increment)};
            return Refuse(row, Format("%u does not fit the field's four characters", increment));
        }
        // The SWCLK speed, on-line numbering and the serial-number address never reach the
        // block.
        out_.refused.push_back({Named(row), row.reachesUnits});
        return std::nullopt;
    }

    static std::optional<Value> Bit(std::uint8_t flags, std::uint8_t bit) {
        return Value{(flags & bit) ? 1 : 0, {}};
    }

    std::optional<Value> Switch(const SettingRow& row, std::uint8_t value) {
        if (value == kSwitchOn) return Value{1, {}};
        if (value == 0) return Value{0, {}};
        return Refuse(row, Format("%u is neither 15 (on) nor 0 (off)", value));
    }

    std::optional<Value> Spin(const SettingRow& row, std::uint32_t number) {
        // Both limits are cast to unsigned to compare with number, which is never negative.
        const SpinEdit& s = form_.*std::get<SpinMember>(row.control);
        if (number >= static_cast<std::uint32_t>(s.minValue) &&
            number <= static_cast<std::uint32_t>(s.maxValue))
            return Value{static_cast<int>(number), {}};
        return Refuse(row, Format("%u is outside %d to %d", number, s.minValue, s.maxValue));
    }

    std::optional<Value> Refuse(const SettingRow& row, const std::string& why) {
        out_.Refuse(row, Named(row) + ": " + why);
        return std::nullopt;
    }

    // A value the block leaves out because the function it belongs to is off: it reaches the
    // units only once the function is switched on, and the operator then types it anyway.
    std::optional<Value> NotKept(const SettingRow& row, const std::string& why) {
        out_.refused.push_back({Named(row) + ": " + why, false});
        return std::nullopt;
    }

    const std::uint8_t* b_;
    // b_ is the block's start, which the count limit and serial-number fields are read from; p_ is
    // its parameter area.
    const std::uint8_t* p_;
    bool decimal_;
    const MainForm& form_;
    JobControls out_;
};

// Parses against a default MainForm only to learn whether the record is whole; refused values
// still give true, and only damage gives false.
bool HoldsJobControls(const std::uint8_t* in) {
    JobControls ignored;
    return ReadRecord(in, MainForm{}, ignored);
}

// What a project's settings give the window's controls, and what they cannot.
std::optional<JobControls> ControlsOfProject(const std::uint8_t* cfg, std::uint8_t snDisplayFlags,
                                             const MainForm& form,
                                             std::vector<UnrestoredSetting>& unrestored) {
    // The configuration holds the block first and the job-controls record right after it, at
    // kConfigBlockSize.
    const std::uint8_t* block = cfg;
    const std::uint8_t* record = cfg + kConfigBlockSize;
    const bool blockHolds = BlockChecksHold(block);
    if (!blockHolds) unrestored.push_back({"the configuration block (its checks fail)", true});
    JobControls controls;
    // A whole record wins over the block even when the block's checks fail. It is read again
    // against the real form so that form's ranges and lengths apply.
    if (HoldsJobControls(record)) {
        ReadRecord(record, form, controls);
    } else if (blockHolds) {
        controls = BlockControls(block, snDisplayFlags, form).Read();
    } else {
        // With neither source usable there is nothing to apply, and the caller gets nullopt.
        unrestored.push_back({kNoJobControls, true});
        return std::nullopt;
    }
    // Refusals move into unrestored after any block message and are then cleared, so the returned
    // controls carry values only.
    for (UnrestoredSetting& s : controls.refused)
        unrestored.push_back(std::move(s));
    controls.refused.clear();
    return controls;
}

}  // namespace

// Gathers the same messages a restore would, without touching the form.
std::vector<UnrestoredSetting> CheckProjectSettings(const std::uint8_t* cfg,
                                                    std::uint8_t snDisplayFlags,
                                                    const MainForm& form) {
    std::vector<UnrestoredSetting> unrestored;
    ControlsOfProject(cfg, snDisplayFlags, form, unrestored);
    return unrestored;
}

std::vector<UnrestoredSetting> RestoreProjectSettings(Host& host, const std::uint8_t* cfg,
                                                      std::uint8_t snDisplayFlags) {
    std::vector<UnrestoredSetting> unrestored;
    const std::optional<JobControls> controls =
        ControlsOfProject(cfg, snDisplayFlags, host.form, unrestored);
    // The block's raw settings go into the host first, which does nothing when its checks fail,
    // and the window's controls are set afterwards.
    RestoreFromConfigurationBlock(host, cfg);
    if (controls) Apply(*controls, host.form);
    return unrestored;
}

bool ConfigurationBlockHolds(const std::uint8_t* block) {
    return BlockChecksHold(block);
}

// Returns false and changes nothing when the checks fail. Otherwise it copies the parameter bytes,
// count limit, serial-number fields and option area into the host as stored, with no range checks.
bool RestoreFromConfigurationBlock(Host& host, const std::uint8_t* b) {
    if (!BlockChecksHold(b)) return false;
    const std::uint8_t* param = b + kConfigParameterOffset;
    ProgSettings& s = host.settings;
    s.autoDetect = param[kParamAutoDetect];
    s.snFlags = param[kParamSnFlags];
    s.supplyFlags = param[kParamSupplyFlags];
    s.outputFlags = param[kParamOutputFlags];
    host.chip.targetFlags = param[kParamTargetFlags];
    host.chip.programFlags = param[kParamProgramFlags];
    host.chip.familyFlags = param[kParamFamilyFlags];
    s.powerUpSettle = param[kParamPowerUpSettle];
    s.powerDownSettle = param[kParamPowerDownSettle];
    s.insertSettle = param[kParamInsertSettle];
    s.removeSettle = param[kParamRemoveSettle];
    s.runTime = GetLe16(param + kParamRunTime);
    // Taken from the same supply bit 0x20 and program bit 0x10 that the option and data-area check
    // boxes read.
    s.writeOptionBytes = (s.supplyFlags & 0x20) ? 1 : 0;
    s.eepWriteAllowed = (host.chip.programFlags & 0x10) ? 1 : 0;
    s.countLimitOn = b[kConfigCountLimitOnOffset];
    s.countLimit = GetLe32(b + kConfigCountLimitOffset);

    SerialNumberSettings& sn = host.sn;
    sn.snEnable = b[kConfigSerialOffset];
    sn.snLength = b[kConfigSerialOffset + 1];
    sn.snIncrement = GetLe16(b + kConfigSerialOffset + 2);
    sn.snWord = GetLe32(b + kConfigSerialOffset + 4);
    sn.snStart = GetLe32(b + kConfigSerialOffset + 8);
    // Copies kOptionAreaSize bytes; host.chip.optionArea must hold at least that many.
    std::copy_n(b + kConfigOptionOffset, kOptionAreaSize, host.chip.optionArea.begin());
    return true;
}

}  // namespace vexlon
