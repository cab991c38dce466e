// A held channel in the window: its gauge shows it held until it is released, and the hold
// setting is kept between runs of the window.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QProgressBar>
#include <QSettings>
#include <QTemporaryDir>

#include "channel/channel_hold.h"
#include "gui/hold_setting_store.h"
#include "gui/main_window.h"
#include "host/host.h"
#include "host_fixture.h"
#include "temp_dir.h"

namespace vexlon {
namespace {

TEST(WindowHold, HeldGaugeShowsItUntilTheRelease) {
    test::TempDir dir;
    test::WorkingDirectory cwd{dir.Path()};
    test::HostFixture f;
    for (int i = 0; i < 2; ++i)
        f.devices.devices.push_back(
            {"\\Device\\VCP" + std::to_string(i), "COM" + std::to_string(i + 1)});
    gui::MainWindow window(f.h(), {});
    window.show();
    QCoreApplication::processEvents();
    auto* gauge = window.findChild<QProgressBar*>("Gauge2");
    ASSERT_NE(gauge, nullptr);
    const QString normal = gauge->styleSheet();

    SetHoldSetting(f.h(), HoldSetting{true, 2});
    SeedFailuresInRow(f.h(), 2, 2);
    window.SyncAll();
    EXPECT_EQ(gauge->text(), "held after 2 failures in a row");
    EXPECT_TRUE(gauge->styleSheet().contains("#f0c040")) << gauge->styleSheet().toStdString();
    EXPECT_EQ(window.findChild<QProgressBar*>("Gauge1")->styleSheet(), normal);

    window.Run([](Host& h) { ReleaseChannel(h, 2); });
    EXPECT_EQ(gauge->format(), "%p%");
    EXPECT_EQ(gauge->styleSheet(), normal);
    window.hide();
}

TEST(WindowHold, SettingIsKeptBetweenRuns) {
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config.path());
    test::HostFixture first;
    EXPECT_FALSE(gui::LoadHoldSetting().on);  // nothing kept: off, 3
    EXPECT_EQ(gui::LoadHoldSetting().after, 3);
    gui::ApplyHoldSetting(first.h(), HoldSetting{true, 25});
    EXPECT_EQ(first.h().hold.setting.after, 20);

    test::HostFixture next;
    gui::RestoreHoldSetting(next.h());
    EXPECT_TRUE(next.h().hold.setting.on);
    EXPECT_EQ(next.h().hold.setting.after, 20);

    // A value edited by hand beyond the range is not taken.
    {
        QSettings store(QSettings::IniFormat, QSettings::UserScope, "Vexlon200RNQ", "window");
        store.setValue(gui::kHoldAfterKey, 99);
    }
    EXPECT_EQ(gui::LoadHoldSetting().after, 3);
}

}  // namespace
}  // namespace vexlon
