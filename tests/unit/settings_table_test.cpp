// The one table of the job's settings: every control and option once, rules that point at rows
// of the table, and a project record that keeps the layout files were written in.
#include "host/settings_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "host/main_form.h"
#include "project/project_settings.h"
#include "protocol/packet_crc.h"

namespace vexlon {
namespace {

TEST(SettingsTable, NamesEveryControlAndOptionOnceAndItsRulesPointAtItsRows) {
    std::set<std::string> names, options;
    std::set<std::pair<int, int>> helpPlaces;
    for (const SettingRow& row : SettingsTable()) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(names.insert(row.name).second);
        EXPECT_EQ(FindSettingByName(row.name), &row);
        EXPECT_EQ(FindSetting(row.control), &row);
        const bool hasOption = *row.option != '\0';
        if (hasOption) {
            EXPECT_TRUE(options.insert(row.option).second);
            EXPECT_EQ(FindSettingByOption(row.option), &row);
        }
        // Every option has its place in the help, and no two share one.
        EXPECT_EQ(row.helpLine > 0, hasOption);
        if (hasOption) {
            EXPECT_TRUE(helpPlaces.insert({row.helpLine, row.helpColumn}).second);
        }
        if (row.enabledBy) {
            const SettingRow* box = FindSetting(row.enabledBy);
            ASSERT_NE(box, nullptr);
            EXPECT_TRUE(EnablesOthers(*box));
            EXPECT_EQ(box->enabledBy, nullptr);  // one step: a box is never enabled by another
        }
        EXPECT_TRUE(!row.switchesOn || row.enabledBy);
        EXPECT_LE(row.min, row.max);
        if (row.kind() == SettingKind::Radio && hasOption) {
            // The tool's words for the items, one a item.
            const std::string values = row.values;
            EXPECT_EQ(std::count(values.begin(), values.end(), '|'), row.max);
        }
    }
    EXPECT_EQ(FindSettingByOption(""), nullptr);
    EXPECT_EQ(FindSettingByOption("wrp"), nullptr);
    EXPECT_EQ(FindSettingByName("ButtonOpt"), nullptr);
    EXPECT_EQ(FindSetting(&MainForm::ProductEdit), nullptr);
}

// Changes a row to a value its control can hold and that differs from the design value.
void Change(MainForm& form, const SettingRow& row) {
    if (const auto* m = std::get_if<CheckMember>(&row.control))
        (form.*(*m)).checked = !(form.*(*m)).checked;
    else if (const auto* r = std::get_if<RadioMember>(&row.control))
        (form.*(*r)).itemIndex = row.max;
    else if (const auto* s = std::get_if<SpinMember>(&row.control))
        (form.*(*s)).value = row.max - row.step;
    else
        (form.*std::get<TextMember>(row.control)).text = "0x12";
}

// A control's value as text, whatever its kind.
std::string ValueOf(const MainForm& form, const SettingRow& row) {
    return std::visit(
        [&](auto member) {
            const auto& control = form.*member;
            using C = std::remove_cvref_t<decltype(control)>;
            if constexpr (std::is_same_v<C, CheckBox>)
                return std::to_string(control.checked ? 1 : 0);
            else if constexpr (std::is_same_v<C, RadioGroup>)
                return std::to_string(control.itemIndex);
            else if constexpr (std::is_same_v<C, SpinEdit>)
                return std::to_string(control.value);
            else
                return control.text;
        },
        row.control);
}

// How the record holds a control: a byte (check box, radio group), four bytes (spin edit), or a
// length and the characters (text field).
enum class Field { Byte, Word, Text };

// The order and the fields files have always held the controls in: a file written by any
// version must keep loading, so the table may not move a row.
constexpr std::pair<const char*, Field> kOnDisk[] = {
    {"ChkBoxBlkEr", Field::Byte},    {"ChkBoxEnROP", Field::Byte}, {"ChkBoxEEP", Field::Byte},
    {"ChkBoxEnWDT", Field::Byte},    {"CheckBoxOpt", Field::Byte}, {"CheckBoxSN", Field::Byte},
    {"SNOrderChk", Field::Byte},     {"ChkBoxPCSN", Field::Byte},  {"ChkBoxSNDP", Field::Byte},
    {"CheckBoxCtrl", Field::Byte},   {"ChkBoxAuto", Field::Byte},  {"ChkBoxRunSHT", Field::Byte},
    {"ChkBoxVDD", Field::Byte},      {"CheckBoxRun", Field::Byte}, {"RadioGpVolt", Field::Byte},
    {"RadioGroupBitF", Field::Byte}, {"RadioGrpRST", Field::Byte}, {"SpinEditNum", Field::Word},
    {"SpinEditIn", Field::Word},     {"SpinEditOut", Field::Word}, {"SpinEditVddTim", Field::Word},
    {"SpinEditPwdTim", Field::Word}, {"SpinEditRTM", Field::Word}, {"SNEdit1", Field::Text},
    {"GainEdit", Field::Text},       {"AddrEdit", Field::Text},
};

// The record's payload read without the table, each value as text.
std::vector<std::string> ReadOnDisk(const std::uint8_t* record) {
    std::vector<std::string> values;
    const std::uint8_t* p = record + 7;  // behind the magic, the version and the length
    for (const auto& [name, field] : kOnDisk) {
        if (field == Field::Byte) {
            values.push_back(std::to_string(*p++));
        } else if (field == Field::Word) {
            values.push_back(std::to_string(static_cast<std::int32_t>(GetLe32(p))));
            p += 4;
        } else {
            const std::size_t length = *p++;
            values.emplace_back(reinterpret_cast<const char*>(p), length);
            p += length;
        }
    }
    return values;
}

TEST(SettingsTable, EveryRowKeepsItsPlaceInTheProjectRecordAndComesBack) {
    ASSERT_EQ(SettingsTable().size(), std::size(kOnDisk));
    for (const SettingRow& changed : SettingsTable()) {
        SCOPED_TRACE(changed.name);
        MainForm saved;
        Change(saved, changed);
        ASSERT_NE(ValueOf(saved, changed), ValueOf(MainForm{}, changed));
        std::array<std::uint8_t, kJobControlsSize> record{};
        SaveJobControls(saved, record.data());

        const std::vector<std::string> onDisk = ReadOnDisk(record.data());
        for (std::size_t i = 0; i < std::size(kOnDisk); ++i) {
            const SettingRow* row = FindSettingByName(kOnDisk[i].first);
            ASSERT_NE(row, nullptr) << kOnDisk[i].first;
            EXPECT_EQ(onDisk[i], ValueOf(saved, *row)) << kOnDisk[i].first;
        }

        MainForm restored;
        ASSERT_TRUE(RestoreJobControls(record.data(), restored).empty());
        for (const SettingRow& row : SettingsTable()) {
            EXPECT_EQ(ValueOf(restored, row), ValueOf(saved, row)) << row.name;
            // The restored boxes decide the enabled states, as the window's clicks would.
            if (row.enabledBy) {
                EXPECT_EQ(ControlOf(restored, row).enabled, (restored.*row.enabledBy).checked)
                    << row.name;
            }
        }
    }
}

}  // namespace
}  // namespace vexlon
