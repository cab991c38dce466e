// A held channel in the window: its gauge shows it held until it is released, and the hold
// setting is kept between runs of the window.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QProgressBar>
#include <QSettings>
#include <QTemporaryDir>

#include "channel/channel_hold.h"
#include "channel/transport.h"
#include "gui/hold_setting_store.h"
#include "gui/main_window.h"
#include "host/host.h"
#include "host_fixture.h"
#include "real_window.h"
#include "records/journal_store.h"
#include "records/station_records.h"
#include "temp_dir.h"
#include "unit_bench.h"
#include "wait_for.h"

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

// The window opens on a journal whose socket COM2 failed twice in a row: it holds channel 2 as
// `--hold-after 2` would, and the operator's search releases it in the journal too, so the tool
// runs it again.
class WindowHoldJournal : public test::RealWindow {
  protected:
    std::string station = records::DefaultStationName();
    QString Journal() const { return QString::fromStdString(dir / records::kJournalFileName); }
    void Write(const std::vector<std::pair<std::string, RecordResult>>& parts) {
        records::JournalStore store;
        QString error;
        ASSERT_TRUE(store.Open(Journal(), &error)) << error.toStdString();
        std::vector<records::JournalEntry> entries;
        for (const auto& [socket, result] : parts) {
            records::JournalEntry e;
            e.record.station = station;
            e.record.command = "auto";
            e.record.channel = 1;  // where the unit was before: the socket is what counts
            e.record.socket = socket;
            e.record.result = result;
            entries.push_back(e);
        }
        ASSERT_TRUE(store.Write(entries, &error)) << error.toStdString();
    }
    int Failures(const std::string& socket) {
        records::JournalStore store;
        QString error;
        if (!store.Open(Journal(), &error)) return -1;
        return store.FailuresInRow(station, socket, 3, &error).value_or(-1);
    }
};

TEST_F(WindowHoldJournal, HeldSocketsComeBackAtTheStartAndASearchReleasesThemInTheJournal) {
    Write({{"COM2", RecordResult::Failed},
           {"COM1", RecordResult::Failed},
           {"COM2", RecordResult::TimedOut},
           {"COM3", RecordResult::Failed},
           {"COM3", RecordResult::Failed}});  // no unit on COM3 this time
    SetHoldSetting(f.h(), HoldSetting{true, 2});
    test::UnitRig rig(f, 2);
    Show(2);
    rig.Pump();
    ASSERT_EQ(f.h().ch.DevicesFound, 2);
    ASSERT_TRUE(test::WaitFor([&] { return IsHeld(f.h(), 2); }, 5000));
    EXPECT_EQ(Find<QProgressBar>("Gauge2")->text(), "held after 2 failures in a row");
    EXPECT_FALSE(IsHeld(f.h(), 1));
    EXPECT_EQ(f.h().hold.Of(1).failuresInRow, 1);

    window->Run([](Host& h) { DiscoverDevices(h); });
    rig.Pump();
    EXPECT_FALSE(IsHeld(f.h(), 2));
    ASSERT_TRUE(
        test::WaitFor([&] { return Failures("COM2") == 0 && Failures("COM1") == 0; }, 5000));
    EXPECT_EQ(Failures("COM3"), 2);  // not the window's to release: it never saw it
    // The units of a later search are not held again from the journal.
    QCoreApplication::processEvents();
    EXPECT_FALSE(IsHeld(f.h(), 2));
}

}  // namespace
}  // namespace vexlon
