// The window at rest: eight simulated units (vexlon-sim, another process) connected, the device
// search over, nothing running. Measures the CPU time of this process alone (every thread of
// the window, none of the simulator's) over a stretch of wall time, as a share of one core,
// and the context switches that show how often it wakes.
//
// Usage: gui_idle_bench [SETTLE_SECONDS [MEASURE_SECONDS]]  (defaults 10 and 10)
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "gui/demo_units.h"
#include "gui/main_window.h"
#include "sim_station.h"
#include "temp_dir.h"

namespace {

using namespace vexlon;

struct Usage {
    double cpuMs = 0;
    long switches = 0;
};

Usage Now() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    return {ms(r.ru_utime) + ms(r.ru_stime), r.ru_nvcsw + r.ru_nivcsw};
}

// Lets the event loop run as the program's own loop does: blocked until something is due.
void Idle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void PrintLoad() {
    double load[3] = {};
    const std::time_t now = std::time(nullptr);
    char at[16];
    std::strftime(at, sizeof at, "%H:%M:%S", std::localtime(&now));
    if (getloadavg(load, 3) == 3)
        std::printf("machine load average (1, 5, 15 min) at %s: %.2f, %.2f, %.2f\n", at, load[0],
                    load[1], load[2]);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int settle = argc > 1 ? std::max(0, std::atoi(argv[1])) : 10;
    const int measure = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    test::TempDir dir;
    test::WorkingDirectory cwd(dir.Path());
    gui::DemoUnits units;
    QString error;
    const QString table = units.Start(8, error);  // as the demonstration starts them
    if (table.isEmpty()) {
        std::fprintf(stderr, "%s\n", error.toUtf8().constData());
        return 1;
    }
    test::SimStation station;
    station.Open(table);
    gui::MainWindow window(*station.host, {});
    window.show();
    QElapsedTimer search;
    search.start();
    while (test::ConnectedUnits(*station.host) < 8 && search.elapsed() < 20000)
        Idle(50);
    const int connected = test::ConnectedUnits(*station.host);
    std::printf("units connected after the device search: %d of 8\n", connected);
    if (connected < 8) return 1;
    Idle(settle * 1000);
    PrintLoad();
    const Usage before = Now();
    QElapsedTimer wall;
    wall.start();
    Idle(measure * 1000);
    const Usage after = Now();
    const double wallMs = static_cast<double>(wall.nsecsElapsed()) / 1e6;
    const double cpuMs = after.cpuMs - before.cpuMs;
    std::printf(
        "window at rest, %d s after the search, over %.1f s: CPU %.0f ms = %.2f %% of a core "
        "(target: under 1 %%); %.0f context switches a second; the tick %s\n",
        settle, wallMs / 1e3, cpuMs, 100.0 * cpuMs / wallMs,
        static_cast<double>(after.switches - before.switches) * 1e3 / wallMs,
        window.Ticking() ? "running" : "resting");
    PrintLoad();
    window.close();
    return 0;
}
