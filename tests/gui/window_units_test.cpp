// The window and vexlon-cli on one station: whichever has the units keeps the other out, and
// the window searches again once the other program has ended.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTest>

#include "app/station_lock.h"
#include "gui/demo_units.h"
#include "gui/main_window.h"
#include "gui/window_units.h"
#include "platform/units_lock.h"
#include "sim_station.h"
#include "temp_dir.h"
#include "wait_for.h"

namespace vexlon {
namespace {

using test::WaitFor;

struct ToolRun {
    int exitCode = -1;
    std::string err;
};

ToolRun RunTool(const QStringList& args, const std::string& folder) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("VEXLON_SERIAL_TABLE");
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(QString::fromStdString(folder));
    p.start(VEXLON_CLI_PATH, args);
    ToolRun r;
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.err = p.readAllStandardError().toStdString();
    return r;
}

TEST(WindowUnits, TheWindowWaitsForTheToolAndKeepsItOutWhileItHasTheUnits) {
    test::TempDir dir;
    test::WorkingDirectory cwd(dir.Path());
    gui::DemoUnits units;
    QString error;
    const QString table = units.Start(2, error, {"--no-pace", "--report-interval", "0"});
    ASSERT_FALSE(table.isEmpty()) << error.toStdString();
    test::SimStation station;
    station.Open(table);
    const auto claim = gui::ClaimUnitsForWindow(*station.host, station.platform.devices);

    // Another program has the units when the window opens: its search is refused.
    auto tool = std::make_unique<StationLock>();
    ASSERT_EQ(tool->TryTake(UnitsLockPath(station.platform.devices), "vexlon-cli auto"),
              StationLock::Result::Taken);
    const std::string refusal = UnitsInUseMessage(tool->holder(), LocalTimeNow());
    gui::MainWindow window(*station.host, {});
    window.show();
    auto refused = [&] {
        for (const test::BoxRecord& box : station.dialogs.boxes)
            if (box.text == refusal) return true;
        return false;
    };
    ASSERT_TRUE(WaitFor(refused, 10000));
    EXPECT_EQ(test::ConnectedUnits(*station.host), 0);
    EXPECT_FALSE(claim->Held());

    // It has ended: the search the operator starts again finds the units.
    tool.reset();
    QTest::mouseClick(window.findChild<QPushButton*>("BitBtnFindDev"), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return test::ConnectedUnits(*station.host) == 2; }, 10000));
    EXPECT_TRUE(claim->Held());

    const ToolRun run = RunTool({"read-id", "--serial-table", table}, dir.Path());
    EXPECT_EQ(run.exitCode, 3) << run.err;
    const std::string named = "vexlon-cli: the units are in use by PID " +
                              std::to_string(QCoreApplication::applicationPid()) +
                              " (vexlon, since ";
    EXPECT_NE(run.err.find(named), std::string::npos) << run.err;
    // The tool touched no port: the window's units are still there.
    EXPECT_EQ(test::ConnectedUnits(*station.host), 2);
}

}  // namespace
}  // namespace vexlon
