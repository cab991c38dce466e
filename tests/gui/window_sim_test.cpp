// The window against eight simulated units through the real platform layer: choose a part,
// load a file, download, run Auto; every gauge ends blue and full, the counter at eight.
#include <gtest/gtest.h>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <filesystem>

#include "app/commands.h"
#include "app/startup.h"
#include "channel/station.h"
#include "dialog_driver.h"
#include "gui/demo_folder.h"
#include "gui/demo_units.h"
#include "gui/main_window.h"
#include "gui/window_start.h"
#include "gui_host.h"
#include "host_fixture.h"
#include "job/chip_selection.h"
#include "platform/qt_platform.h"
#include "sim_station.h"
#include "target/chip_catalogue.h"
#include "temp_dir.h"
#include "wait_for.h"

namespace vexlon {
namespace {

using test::WaitFor;

// Eight simulated units are started and answer through the serial table that Start returns; an
// empty table stops the test with the error Start reported.
TEST(WindowWithSimulatedUnits, DownloadThenAutoOnEightUnits) {
    test::TempDir dir;
    test::WorkingDirectory cwd(dir.Path());
    gui::DemoUnits units;
    QString error;
    const QString table = units.Start(8, error, {"--no-pace", "--report-interval", "0"});
    ASSERT_FALSE(table.isEmpty()) << error.toStdString();

    // SimStation builds the host on that table; host and dialogs are references into the station,
    // so they live only as long as it does.
    test::SimStation station;
    station.Open(table);
    std::unique_ptr<Host>& host = station.host;
    test::FakeDialogs& dialogs = station.dialogs;

    // The image file and the test part are queued as answers before the window opens, so the Open
    // button and OpenChipDialog find them waiting in the fake dialogs.
    const std::string file = dir / "job.hex";
    ASSERT_TRUE(test::WriteJobImage(file, 0x8000, 0x08000000));
    dialogs.openAnswers.push_back(FileDialogResult{file, 5});
    test::ChooseTestPart(dialogs);

    gui::MainWindow window(*host, {});
    window.show();
    // All eight units must be connected before any command, so every channel takes part in
    // Download and Auto.
    ASSERT_TRUE(WaitFor([&] { return test::ConnectedUnits(*host) == 8; }, 10000));
    window.Run(OpenChipDialog);
    QTest::mouseClick(window.findChild<QToolButton*>("SpdBtnOpen"), Qt::LeftButton);
    ASSERT_TRUE(host->images.imageLoaded);

    // Auto is clicked only after Download has left every channel idle, and the gauges are read
    // only after Auto has too.
    auto idle = [&] { return test::AllIdle(*host); };
    QTest::mouseClick(window.findChild<QToolButton*>("SpdBtnDownLoad"), Qt::LeftButton);
    ASSERT_TRUE(WaitFor(idle, 20000));
    QTest::mouseClick(window.findChild<QToolButton*>("AutoSpdBtn"), Qt::LeftButton);
    ASSERT_TRUE(WaitFor(idle, 20000));
    // SyncAll brings the widgets up to the host's state before the progress bars are compared.
    window.SyncAll();

    // Each of channels 1 to 8 must end without red and full, in both the host's gauge and the
    // window's bar named Gauge1 to Gauge8.
    EXPECT_EQ(host->ch.OnlineCounter, 8u);
    for (int c = 1; c <= 8; ++c) {
        const Gauge& g = host->GaugeOf(c);
        EXPECT_FALSE(g.red) << c;
        EXPECT_EQ(g.progress, g.maxValue) << c;
        auto* bar = window.findChild<QProgressBar*>(QString("Gauge%1").arg(c));
        EXPECT_EQ(bar->value(), bar->maximum()) << c;
    }
    // The start folder holds no unit firmware file: start-up's box, and nothing else.
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, kFirmwareMissingBox);
    // The online counter must appear in one of the status bar's labels with the value eight.
    const auto panels = window.statusBar()->findChildren<QLabel*>();
    bool counterShown = false;
    for (auto* p : panels)
        counterShown |= p->text() == QString::fromUtf8("联机计数器：8");
    EXPECT_TRUE(counterShown);
}

// The demonstration: its folder holds the firmware file vexlon-sim wrote, so the window opens
// with no box at all, and the firmware upgrade runs to its end on the simulated units.
TEST(WindowWithSimulatedUnits, DemoFolderOpensWithoutABoxAndTheUpgradeReachesEveryUnit) {
    test::TempDir dir;
    test::WorkingDirectory cwd(dir.Path());
    const std::string folder = dir / "demo";
    std::vector<std::string> args{"line3.vxp"};
    QString error;
    // The working directory moves into the demo folder, and relative arguments are rewritten to
    // keep naming the same files, so line3.vxp becomes dir/line3.vxp.
    ASSERT_TRUE(gui::EnterDemoFolder(QString::fromStdString(folder), args, error))
        << error.toStdString();
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(folder));
    EXPECT_EQ(args[0], dir / "line3.vxp");  // still the file named where the program started

    gui::DemoUnits units;
    const QString table = units.Start(8, error, {"--no-pace", "--report-interval", "0"});
    ASSERT_FALSE(table.isEmpty()) << error.toStdString();
    // This time the host is built by hand on the real QtPlatform, pointed at the simulator's
    // table, with random seed 5; the dialogs get the host after it is made, and the ports are
    // connected before the window opens.
    QtPlatform platform;
    platform.devices.SetTablePath(table.toStdString());
    XorShiftRandom random(5);
    test::GuiDialogsWithFileAnswers dialogs;
    auto host = MakeStation(platform.For(random, dialogs));
    dialogs.SetHost(host.get());
    ConnectPorts(platform.ports, *host);
    test::DialogDriver driver;  // no step: any box fails the test

    gui::MainWindow window(*host, {});
    // Shown through the GUI dialogs, start-up checks the firmware file; because the demo folder
    // holds one, firmwareValid is set and no box opens.
    gui::ShowWithDialogs(window, dialogs);
    EXPECT_TRUE(host->firmware.firmwareValid);
    ASSERT_TRUE(WaitFor([&] { return host->ch.DevicesFound == 8; }, 10000));

    // The Command menu is opened by a click at the centre of its action in the menu bar, and the
    // upgrade is then chosen from the popup that has become active.
    QMenuBar* bar = window.menuBar();
    for (QAction* a : bar->actions())
        if (a->text() == "&Command")
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(a).center());
    QWidget* menu = QApplication::activePopupWidget();
    ASSERT_NE(menu, nullptr);
    test::DialogDriver::ChooseMenuItem(menu, "Do Firmware Upgrade");
    // The log's newest lines are rebuilt on each call and joined with newlines, so one find
    // searches all of them and sees lines added since the last call.
    auto lines = [&] {
        std::string all;
        for (const std::string& line : host->log.NewestLines())
            all += line + "\n";
        return all;
    };
    ASSERT_TRUE(WaitFor(
        [&] {
            for (int c = 1; c <= 7; ++c)
                if (host->ch[c].Busy) return false;
            return lines().find("Firmware 7 Upgrade Completed!") != std::string::npos;
        },
        20000));
    for (int c = 1; c <= 7; ++c) {
        EXPECT_NE(lines().find("Firmware " + std::to_string(c) + " Upgrade Completed!"),
                  std::string::npos)
            << c;
        EXPECT_FALSE(host->GaugeOf(c).red) << c;
    }
    // No log line may report a unit or file as not Found.
    EXPECT_EQ(lines().find("not Found"), std::string::npos);
    window.close();
}

}  // namespace
}  // namespace vexlon
