// The window program. With --demo it starts eight simulated programmer units first, in a
// demonstration folder that holds a firmware file those units take. A shut-down or a logout
// (SIGTERM, SIGHUP) closes it as Exit does.
#include <QApplication>
#include <QMessageBox>
#include <chrono>
#include <csignal>

#include "channel/station.h"
#include "gui/application_title.h"
#include "gui/demo_folder.h"
#include "gui/demo_units.h"
#include "gui/gui_dialogs.h"
#include "gui/hold_setting_store.h"
#include "gui/main_window.h"
#include "gui/window_start.h"
#include "gui/window_units.h"
#include "platform/qt_platform.h"
#include "platform/signal_wake.h"

int main(int argc, char** argv) {
#ifdef SIGXFSZ
    // A file-size limit makes a write fail with an error the journal reports, instead of
    // ending the window in the middle of a run.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    QApplication app(argc, argv);
    vexlon::gui::SetApplicationTitle();
    // A shut-down (SIGTERM) or a logout (SIGHUP) closes the window as Exit does, so that the
    // ports are closed, the run log written and the records closed. Watched from the start: a
    // signal that comes while the window is being made is taken up once the window runs.
    vexlon::platform::SignalWake endSignals(vexlon::platform::SignalWake::Watch::SessionEnd);

    std::vector<std::string> args;
    bool demo = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--demo")
            demo = true;
        else
            args.push_back(a);
    }

    vexlon::gui::DemoUnits demoUnits;
    vexlon::QtPlatform platform;
    if (demo) {
        QString error;
        if (!vexlon::gui::EnterDemoFolder(vexlon::gui::DefaultDemoFolder(), args, error))
            QMessageBox::warning(nullptr, "Vexlon200RNQ", error);
        const QString table = demoUnits.Start(8, error);
        if (table.isEmpty())
            QMessageBox::warning(nullptr, "Vexlon200RNQ", error);
        else
            platform.devices.SetTablePath(table.toStdString());
    }

    vexlon::XorShiftRandom random(
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    vexlon::gui::GuiDialogs dialogs;
    auto host = vexlon::MakeStation(platform.For(random, dialogs));
    dialogs.SetHost(host.get());
    vexlon::ConnectPorts(platform.ports, *host);
    const auto units = vexlon::gui::ClaimUnitsForWindow(*host, platform.devices);
    vexlon::gui::RestoreHoldSetting(*host);

    vexlon::gui::MainWindow window(*host, args);
    endSignals.onSignal = [&window] {
        window.Exit();
        // A window of its own that is still open must not keep the program.
        QCoreApplication::quit();
    };
    vexlon::gui::ShowWithDialogs(window, dialogs);
    return app.exec();
}
