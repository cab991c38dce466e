// The host's automatic run (blank check, program, verify) of a 64-KB part on eight channels,
// each with an in-process programmer-unit model. Reports the host's own time per 4-KB block:
// the time spent in the host's entry points (the channel loop and the receive path) minus the
// time the unit models spend answering inside the host's writes. The run is single-threaded
// and never blocks, so this wall time is the host's CPU time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "channel/dispatch.h"
#include "host/host.h"
#include "support/unit_harness.h"

namespace {

using namespace vexlon;
using namespace vexlon::bench;

constexpr int kBlocksPerChannel = 2 * 16;  // 16 programmed and 16 verified

struct Bench {
    UnitHarness harness{
        {.boxAnswer = BoxAnswer::Abort, .queueReserve = 64 * 1024, .timeUnits = true}};
    Host& host = *harness.host;
    CpuClock::duration hostTime{};

    Bench() {
        harness.ChoosePart(64);
        host.chip.sectorCount = 64;
        host.chip.flashEnd = 0xFFFF;
        harness.LoadPatternImage(0x10000);
        harness.DiscoverAndPump();
    }
    void Run() {
        const CpuClock::duration unitBefore = harness.unitTime;
        const auto t0 = CpuClock::now();
        RunChannelLoop(host, StartAutoProgram);
        harness.Pump();
        hostTime += (CpuClock::now() - t0) - (harness.unitTime - unitBefore);
    }
};

void BM_AutoRunEightChannels(benchmark::State& state) {
    Bench b;
    std::int64_t blocks = 0;
    const auto unitStart = b.harness.unitTime;
    for (auto _ : state) {
        state.PauseTiming();
        for (auto& u : b.harness.units)
            u->chip().Insert(sim::ChipState::Blank);
        b.host.log.Clear();
        state.ResumeTiming();
        b.Run();
        blocks += kChannels * kBlocksPerChannel;
    }
    if (b.host.ch.OnlineCounter != state.iterations() * kChannels)
        state.SkipWithError("not every run completed");
    using Us = std::chrono::duration<double, std::micro>;
    state.counters["host_us_per_block"] = Us(b.hostTime).count() / static_cast<double>(blocks);
    state.counters["unit_us_per_block"] =
        Us(b.harness.unitTime - unitStart).count() / static_cast<double>(blocks);
}
BENCHMARK(BM_AutoRunEightChannels)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
