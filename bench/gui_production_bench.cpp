// The production page's costs. (1) Opening it on a journal of a million records: the newest
// results and the job's whole history (an aggregate over an index), as the page reads them.
// (2) The eight-unit paced automatic run from the window with the page showing against the same
// run with the page hidden, in turn, median of each.
//
// Usage: gui_production_bench JOURNAL_FOLDER [RUNS]
//   JOURNAL_FOLDER holds production.sqlite3 with the records of records_bench (it is brought to
//   the current schema on the first run, which takes a while once).
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "app/commands.h"
#include "gui/demo_units.h"
#include "gui/main_window.h"
#include "gui/production_page.h"
#include "host_fixture.h"
#include "job/chip_selection.h"
#include "job/image_buffers.h"
#include "sim_station.h"
#include "target/chip_catalogue.h"
#include "temp_dir.h"

namespace {

using namespace vexlon;

double Ms(const QElapsedTimer& t) {
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

double CpuMs() {
    return 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

bool WaitFor(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < limitMs) {
        QApplication::processEvents(QEventLoop::AllEvents, 2);
        QThread::usleep(200);
    }
    return done();
}

// The job records_bench writes.
RecordJob BenchJob() {
    RecordJob job;
    job.partName = "LKS32MC088R8Tx";
    job.imageSha256 = std::string(64, 'a');
    job.settingsDigest = std::string(64, 'b');
    return job;
}

int OpenPage(const QString& folder) {
    test::WorkingDirectory cwd(folder.toStdString());
    test::HostFixture f;
    gui::MainWindow window(f.h(), {});
    QElapsedTimer t;
    t.start();
    window.show();  // starts the journal (and brings it to the current schema)
    while (!window.FirstShowDone())
        QApplication::processEvents();
    std::printf("window shown, journal started: %.0f ms\n", Ms(t));
    f.h().records.run.number = 1;
    f.h().records.job = BenchJob();
    gui::ProductionPage& page = window.Production();
    std::vector<double> wall, cpu;
    for (int i = 0; i < 7; ++i) {
        page.ShowHistory(false);
        t.restart();
        const double c0 = CpuMs();
        page.Open();
        page.ShowHistory(true);
        wall.push_back(Ms(t));
        cpu.push_back(CpuMs() - c0);
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    std::printf(
        "opening the page (newest 500 results + the job's history over %lld parts): median "
        "%.1f ms (CPU %.1f ms), slowest %.1f ms, 7 times; target: under 300 ms\n",
        static_cast<long long>(page.Shown().Total().parts), wall[3], cpu[3], wall.back());
    window.close();
    return 0;
}

int PacedRuns(int runs) {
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
    std::unique_ptr<Host>& host = station.host;
    test::FakeDialogs& dialogs = station.dialogs;
    const std::string file = dir / "job.hex";
    test::WriteJobImage(file, 0x10000, 0);
    dialogs.openAnswers.push_back(FileDialogResult{file, 5});
    dialogs.modalScripts["ChipSelForm"] = [](ModalForm& m) {
        auto& form = static_cast<ChipSelForm&>(m);
        form.RadioButtonLKSClick();
        const auto entry = FindPart("LKS32MC088R8Tx");
        form.ListBoxCP.itemIndex = entry->chipIndex;
        form.BitBtnOKClick();
    };
    gui::MainWindow window(*host, {});
    window.show();
    auto idle = [&] { return test::AllIdle(*host); };
    WaitFor([&] { return test::ConnectedUnits(*host) == 8; }, 10000);
    window.Run(OpenChipDialog);
    window.Run(FileOpenBtnClick);
    window.Run(SpdBtnDownLoadClick);
    WaitFor(idle, 60000);
    // Three ways, in turn: the Production page showing; Chip Setting showing (the page hidden,
    // the log pane and gauges drawn, as after every command); Main Flash showing (the page
    // hidden and the log pane too: the like-for-like comparison).
    const Page pages[3] = {Page::Production, Page::ChipSetting, Page::MainFlash};
    const char* names[3] = {"page showing", "page hidden, Chip Setting showing",
                            "page hidden, Main Flash showing"};
    std::vector<double> times[3];
    for (int i = 0; i < 3 * runs + 1; ++i) {
        const int way = (i + 2) % 3;  // the first run warms up and is not counted
        QElapsedTimer t;
        t.start();
        window.findChild<QToolButton*>("AutoSpdBtn")->click();
        host->form.ViewPageCtrl = pages[way];  // the command showed Chip Setting
        window.SyncAll();
        WaitFor(idle, 60000);
        if (i > 0) times[way].push_back(Ms(t));
    }
    double median[3];
    std::printf("eight paced units, auto of LKS32MC088R8Tx (64 KB), %d runs each, in turn:\n",
                runs);
    for (int w = 0; w < 3; ++w) {
        std::sort(times[w].begin(), times[w].end());
        median[w] = times[w][times[w].size() / 2];
        std::printf("  %-34s median %.0f ms [", names[w], median[w]);
        for (double v : times[w])
            std::printf(" %.0f", v);
        std::printf(" ]\n");
    }
    std::printf(
        "  showing / hidden (Main Flash): %.3f; showing / hidden (Chip Setting): %.3f "
        "(target: at most 1.02)\n",
        median[0] / median[2], median[0] / median[1]);
    window.close();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: gui_production_bench JOURNAL_FOLDER [RUNS]\n");
        return 2;
    }
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    if (const int rc = OpenPage(QDir(argv[1]).absolutePath())) return rc;
    return PacedRuns(runs);
}
