// The tool's settings options are the settings table's: every option it names, set on one
// command line, reaches its control and the project the run saves.
#include <gtest/gtest.h>

#include <QFile>
#include <variant>

#include "cli_fixture.h"
#include "core/number.h"
#include "host/main_form.h"
#include "host/settings_table.h"
#include "project/project_format.h"
#include "project/project_settings.h"
#include "protocol/protocol.h"

namespace vexlon::test {
namespace {

// A number the serial-number fields hold in either form, above 0xFF.
constexpr int kSerialValue = 0x123;

// The option's value for a control that ends up different from its design value.
QString OddValue(const SettingRow& row, const MainForm& designed) {
    switch (row.kind()) {
        case SettingKind::Check:
            return (designed.*std::get<CheckMember>(row.control)).checked ? "off" : "on";
        case SettingKind::Radio:
            return QString(row.values).split('|').last();
        case SettingKind::Spin:
            return QString::number(row.max - row.step);
        case SettingKind::Text:
            break;
    }
    return QString::number(kSerialValue);
}

TEST_F(Cli, EverySettingsOptionReachesItsControlInTheSavedProject) {
    const QString image = WriteImage("image.hex");
    const MainForm designed;
    QStringList args{"--chip", kPart, "--file", image, "--save-project", "job.vxp"};
    for (const SettingRow& row : SettingsTable())
        if (*row.option) args << QString("--") + row.option << OddValue(row, designed);
    const CliRun run = Run(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;

    QFile file(File("job.vxp"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ProjectRecord rec;
    ASSERT_EQ(DecodeProject(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                            static_cast<std::size_t>(bytes.size()), rec),
              kProjectOk);
    MainForm form;
    ASSERT_TRUE(RestoreJobControls(rec.cfg.data() + kConfigBlockSize, form).empty());

    for (const SettingRow& row : SettingsTable()) {
        if (!*row.option) continue;
        SCOPED_TRACE(row.option);
        if (const auto* check = std::get_if<CheckMember>(&row.control)) {
            EXPECT_NE((form.*(*check)).checked, (designed.*(*check)).checked);
        } else if (const auto* radio = std::get_if<RadioMember>(&row.control)) {
            EXPECT_EQ((form.*(*radio)).itemIndex, row.max);
        } else if (const auto* spin = std::get_if<SpinMember>(&row.control)) {
            EXPECT_EQ((form.*(*spin)).value, row.max - row.step);
        } else {
            const NumberResult n = ReadInteger((form.*std::get<TextMember>(row.control)).text);
            ASSERT_TRUE(n);
            EXPECT_EQ(*n.value, kSerialValue);
        }
        // Setting it switched its enabling box on, and the box decides whether it is enabled.
        if (row.switchesOn) {
            EXPECT_TRUE((form.*row.enabledBy).checked);
        }
        if (row.enabledBy) {
            EXPECT_EQ(ControlOf(form, row).enabled, (form.*row.enabledBy).checked);
        }
    }
}

}  // namespace
}  // namespace vexlon::test
