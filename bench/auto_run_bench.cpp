// The host's automatic run (blank check, program, verify) of a 64-KB part on eight channels,
// each with an in-process programmer-unit model. Reports the host's own time per 4-KB block:
// the time spent in the host's entry points (the channel loop and the receive path) minus the
// time the unit models spend answering inside the host's writes. The run is single-threaded
// and never blocks, so this wall time is the host's CPU time.
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "app/host.h"
#include "channel/dispatch.h"
#include "link/transport.h"
#include "unit/unit_model.h"

namespace {

using namespace vexlon;
// The calling thread's CPU time, so that other load on the machine does not count.
struct CpuClock {
    using duration = std::chrono::nanoseconds;
    using time_point = std::chrono::time_point<CpuClock, duration>;
    static time_point now() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return time_point(duration(std::int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec));
    }
};

constexpr int kChannels = 8;
constexpr int kBlocksPerChannel = 2 * 16;  // 16 programmed and 16 verified

class StillClock : public vexlon::Clock {
  public:
    std::string LongTime() override { return "09:30:15"; }
    std::string ShortDate() override { return "2024/7/5"; }
    std::uint64_t Milliseconds() override { return 0; }
    void Wait(unsigned) override {}
};

class SilentDialogs : public Dialogs {
  public:
    BoxAnswer MessageBox(const std::string&, BoxIcon, BoxButtons) override {
        return BoxAnswer::Abort;
    }
    std::optional<FileDialogResult> OpenFile(const FileDialogRequest&) override { return {}; }
    std::optional<FileDialogResult> SaveFile(const FileDialogRequest&) override { return {}; }
    void ShowModal(ModalForm&) override {}
    void Beep() override {}
    void SetClipboard(const std::string&) override {}
};

class Devices : public SerialDevices {
  public:
    std::vector<SerialDevice> List() override {
        std::vector<SerialDevice> list;
        for (int i = 0; i < kChannels; ++i)
            list.push_back({"\\Device\\VCP" + std::to_string(i), "COM" + std::to_string(i + 1)});
        return list;
    }
    bool TestOpen(const std::string&) override { return true; }
};

// A port straight into a unit model; the time the unit spends is kept apart.
class UnitPort : public SerialPort {
  public:
    sim::UnitModel* unit = nullptr;
    CpuClock::duration* unitTime = nullptr;
    std::string name;
    bool open = false;
    void SetName(const std::string& n) override { name = n; }
    const std::string& Name() const override { return name; }
    bool Open() override { return open = true; }
    void Close() override { open = false; }
    bool IsOpen() const override { return open; }
    bool Write(const std::uint8_t* data, std::size_t n) override {
        if (!open) return false;
        const auto t0 = CpuClock::now();
        unit->Receive(data, n);
        *unitTime += CpuClock::now() - t0;
        return true;
    }
};

struct Bench {
    StillClock clock;
    XorShiftRandom random;
    SilentDialogs dialogs;
    Devices devices;
    std::array<UnitPort, kChannels> ports;
    std::array<std::unique_ptr<sim::UnitModel>, kChannels> units;
    std::array<std::vector<std::uint8_t>, kChannels> queued, delivering;
    std::unique_ptr<Host> host;
    CpuClock::duration hostTime{};
    CpuClock::duration unitTime{};

    Bench() {
        Platform p{clock, random, dialogs, devices, {}};
        for (int i = 0; i < kChannels; ++i) {
            units[i] = std::make_unique<sim::UnitModel>(static_cast<std::uint32_t>(i + 1));
            queued[i].reserve(64 * 1024);
            delivering[i].reserve(64 * 1024);
            units[i]->transmit = [this, i](const std::uint8_t* d, std::size_t n) {
                queued[i].insert(queued[i].end(), d, d + n);
            };
            ports[i].unit = units[i].get();
            ports[i].unitTime = &unitTime;
            p.ports[i] = &ports[i];
        }
        host = MakeHost(p);
        SelectedChip& c = host->chip;
        c.chipSelected = true;
        c.familyCode = 0x00;
        c.chipIndex = 10;
        c.flashSizeKB = 64;
        c.eepSize = 1024;
        c.sectorCount = 64;
        c.flashEnd = 0xFFFF;
        for (std::size_t i = 0; i < 0x10000; ++i)
            host->images.image[i] = static_cast<std::uint8_t>((i * 13) ^ (i >> 9));
        host->images.imageLoaded = true;
        DiscoverDevices(*host);
        Pump();
    }
    void Pump() {
        for (bool any = true; any;) {
            any = false;
            for (int i = 0; i < kChannels; ++i) {
                if (queued[i].empty()) continue;
                any = true;
                delivering[i].swap(queued[i]);
                queued[i].clear();
                ReceiveData(*host, i + 1, delivering[i].data(), delivering[i].size());
                delivering[i].clear();
            }
        }
    }
    void Run() {
        const CpuClock::duration unitBefore = unitTime;
        const auto t0 = CpuClock::now();
        RunChannelLoop(*host, StartAutoProgram);
        Pump();
        hostTime += (CpuClock::now() - t0) - (unitTime - unitBefore);
    }
};

void BM_AutoRunEightChannels(benchmark::State& state) {
    Bench b;
    std::int64_t blocks = 0;
    const auto unitStart = b.unitTime;
    for (auto _ : state) {
        state.PauseTiming();
        for (auto& u : b.units)
            u->chip().Insert(sim::ChipState::Blank);
        b.host->log.Clear();
        state.ResumeTiming();
        b.Run();
        blocks += kChannels * kBlocksPerChannel;
    }
    if (b.host->ch.OnlineCounter != state.iterations() * kChannels)
        state.SkipWithError("not every run completed");
    using Us = std::chrono::duration<double, std::micro>;
    state.counters["host_us_per_block"] = Us(b.hostTime).count() / static_cast<double>(blocks);
    state.counters["unit_us_per_block"] =
        Us(b.unitTime - unitStart).count() / static_cast<double>(blocks);
}
BENCHMARK(BM_AutoRunEightChannels)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
