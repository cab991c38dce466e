// The window's own costs: from creating the window to the end of its first show, and showing
// the Main Flash grid for a 64-KB part and for the whole 4-MB image buffer (model reset plus a
// full repaint of the visible rows). Runs on the offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTableView>

#include "gui/main_window.h"
#include "host_fixture.h"
#include "job/image_buffers.h"

namespace {

using namespace vexlon;

void BM_StartToFirstShow(benchmark::State& state) {
    for (auto _ : state) {
        test::HostFixture f;
        for (int i = 0; i < 8; ++i)
            f.devices.devices.push_back(
                {"\\Device\\VCP" + std::to_string(i), "COM" + std::to_string(i + 1)});
        gui::MainWindow window(f.h(), {});
        window.show();
        while (!window.FirstShowDone())
            QApplication::processEvents();
        QApplication::processEvents();
        benchmark::DoNotOptimize(window.isVisible());
        state.PauseTiming();
        window.hide();
        state.ResumeTiming();
    }
    state.SetLabel("window created, shown and first show done");
}
BENCHMARK(BM_StartToFirstShow)->Unit(benchmark::kMillisecond)->Iterations(10);

void ShowGrid(benchmark::State& state, std::uint32_t bytes) {
    test::HostFixture f;
    gui::MainWindow window(f.h(), {});
    window.show();
    while (!window.FirstShowDone())
        QApplication::processEvents();
    f.h().chip.flashStart = 0;
    f.h().chip.flashEnd = bytes - 1;
    f.h().form.ViewPageCtrl = Page::MainFlash;
    auto* view = window.findChild<QTableView*>("HexViewer");
    for (auto _ : state) {
        window.Run([bytes](Host& h) { ShowImage(h, 0, bytes - 1); });
        view->viewport()->repaint();
        QApplication::processEvents();
    }
    state.counters["rows"] = static_cast<double>(f.h().form.HexViewer.rowCount);
}

void BM_ShowMainFlash64K(benchmark::State& state) {
    ShowGrid(state, 64 * 1024);
}
BENCHMARK(BM_ShowMainFlash64K)->Unit(benchmark::kMillisecond);

void BM_ShowMainFlash4M(benchmark::State& state) {
    ShowGrid(state, 0x400000);
}
BENCHMARK(BM_ShowMainFlash4M)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
