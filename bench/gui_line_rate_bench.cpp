// The window at the line's own limit: the eight-unit automatic run started from the window's
// Auto button on paced simulated units (1,000,000 baud, 11 bit times a byte), with the page the
// command shows (Chip Setting: the log pane and the eight gauges drawn), against the time the
// line itself needs for the bytes it carried. The bytes are counted at the window's ports, so
// they are the line's bytes, escapes included. Each unit has a line of its own and one request
// in flight, so a run's line time is that of the unit that carried the most. Main Flash showing
// (the log pane and gauges hidden) is measured in turn for comparison.
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "app/commands.h"
#include "core/serial.h"
#include "gui/demo_units.h"
#include "gui/main_window.h"
#include "job/chip_selection.h"
#include "job/image_buffers.h"
#include "platform/qt_serial_port.h"
#include "sim_station.h"
#include "target/chip_catalogue.h"
#include "temp_dir.h"

namespace {

using namespace vexlon;

constexpr double kByteSeconds = 11e-6;  // 1 start, 8 data and 2 stop bits at 1,000,000 baud

// Passes everything to the window's port and counts the bytes on the line both ways.
class CountingPort : public SerialPort {
  public:
    void Wrap(SerialPort* inner) { inner_ = inner; }
    SerialPort* Inner() const { return inner_; }
    void SetName(const std::string& portName) override { inner_->SetName(portName); }
    const std::string& Name() const override { return inner_->Name(); }
    bool Open() override { return inner_->Open(); }
    bool WriteOut(unsigned waitMs) override { return inner_->WriteOut(waitMs); }
    void Close() override { inner_->Close(); }
    bool IsOpen() const override { return inner_->IsOpen(); }
    bool Write(const std::uint8_t* data, std::size_t length) override {
        const bool ok = inner_->Write(data, length);
        if (ok) written += length;
        return ok;
    }
    std::size_t written = 0;
    std::size_t received = 0;

  private:
    SerialPort* inner_ = nullptr;
};

// Waits on the event loop, as the window program does, looking every 2 ms.
bool WaitFor(const std::function<bool()>& done, int limitMs) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done()) loop.quit();
    });
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    poll.start(2);
    if (!done()) loop.exec();
    return done();
}

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void PrintLoad(const char* when) {
    double load[3] = {};
    if (getloadavg(load, 3) != 3) return;
    const std::time_t now = std::time(nullptr);
    char stamp[16];
    std::strftime(stamp, sizeof stamp, "%H:%M:%S", std::localtime(&now));
    std::printf("machine load average (1, 5, 15 min) %s, at %s: %.2f, %.2f, %.2f\n", when, stamp,
                load[0], load[1], load[2]);
}

struct Figures {
    std::vector<double> run, line, cpu;
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int Bench(int runs) {
    test::TempDir dir;
    test::WorkingDirectory cwd(dir.Path());
    gui::DemoUnits units;
    QString error;
    const QString table = units.Start(8, error, {"--report-interval", "0"});  // paced
    if (table.isEmpty()) {
        std::fprintf(stderr, "%s\n", error.toUtf8().constData());
        return 1;
    }
    test::SimStation station;
    station.Open(table);
    Host& host = *station.host;
    std::array<CountingPort, kMaxChannels> counted;
    for (int c = 0; c < kMaxChannels; ++c) {
        counted[c].Wrap(host.platform.ports[c]);
        host.platform.ports[c] = &counted[c];
    }
    const std::string file = dir / "job.hex";
    test::WriteJobImage(file, 0x10000, 0);
    station.dialogs.openAnswers.push_back(FileDialogResult{file, 5});
    station.dialogs.modalScripts["ChipSelForm"] = [](ModalForm& m) {
        auto& form = static_cast<ChipSelForm&>(m);
        form.RadioButtonLKSClick();
        form.ListBoxCP.itemIndex = FindPart("LKS32MC088R8Tx")->chipIndex;
        form.BitBtnOKClick();
    };
    gui::MainWindow window(host, {});
    window.show();
    auto idle = [&] { return test::AllIdle(host); };
    if (!WaitFor([&] { return test::ConnectedUnits(host) == 8; }, 20000)) {
        std::fprintf(stderr, "the eight simulated units did not answer\n");
        return 1;
    }
    // Received bytes come through the port's events; counted from here on.
    for (int c = 0; c < kMaxChannels; ++c) {
        QtSerialPort& port = station.platform.ports[static_cast<std::size_t>(c)];
        QtSerialPort::Events events = port.GetEvents();
        events.received = [&r = counted[c].received, inner = events.received](
                              const std::uint8_t* data, std::size_t n) {
            r += n;
            inner(data, n);
        };
        port.SetEvents(events);
    }
    window.Run(OpenChipDialog);
    window.Run(FileOpenBtnClick);
    window.Run(SpdBtnDownLoadClick);
    WaitFor(idle, 60000);

    PrintLoad("before the runs");
    const char* names[2] = {"Chip Setting showing (the default)", "Main Flash showing"};
    Figures figures[2];
    auto* autoButton = window.findChild<QToolButton*>("AutoSpdBtn");
    for (int i = 0; i < 2 * runs + 1; ++i) {
        const int way = (i + 1) % 2;  // the first run warms up and is not counted
        for (CountingPort& p : counted)
            p.written = p.received = 0;
        const double cpu = CpuSeconds();
        QElapsedTimer t;
        t.start();
        autoButton->click();
        if (way == 1) {
            host.form.ViewPageCtrl = Page::MainFlash;
            window.SyncAll();
        }
        if (!WaitFor(idle, 60000)) {
            std::fprintf(stderr, "a run did not end\n");
            return 1;
        }
        const double seconds = static_cast<double>(t.nsecsElapsed()) / 1e9;
        std::size_t most = 0;
        for (const CountingPort& p : counted)
            most = std::max(most, p.written + p.received);
        if (i == 0) continue;
        figures[way].run.push_back(seconds);
        figures[way].line.push_back(static_cast<double>(most) * kByteSeconds);
        figures[way].cpu.push_back(CpuSeconds() - cpu);
    }
    PrintLoad("after the runs");
    std::printf(
        "eight paced units, auto of LKS32MC088R8Tx (64 KB) from the Auto button, %d runs "
        "each, in turn; medians:\n",
        runs);
    std::printf("  %-36s %-8s %-8s %-9s %s\n", "", "run s", "line s", "run/line",
                "window CPU s a run");
    for (int w = 0; w < 2; ++w) {
        const double run = Median(figures[w].run);
        const double line = Median(figures[w].line);
        std::printf("  %-36s %-8.3f %-8.4f %-9.3f %.3f   runs:", names[w], run, line, run / line,
                    Median(figures[w].cpu));
        std::vector<double> sorted = figures[w].run;
        std::sort(sorted.begin(), sorted.end());
        for (double v : sorted)
            std::printf(" %.3f", v);
        std::printf("\n");
    }
    std::printf("run time / line time with the default page showing: %.3f (target <= 1.05)\n",
                Median(figures[0].run) / Median(figures[0].line));
    window.close();
    for (int c = 0; c < kMaxChannels; ++c)
        host.platform.ports[c] = counted[c].Inner();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    return Bench(runs);
}
