// A long shift of the units' own runs: eight in-process programmer units, each with a job
// downloaded by the host, run parts by themselves and send their run reports into the host
// through the real receive path. Every 2000 results the host saves the whole information log
// as a result log. Prints the process's resident memory as the runs go on and the time of each
// result-log save, to show that memory stays flat and each save stays fast.
//
// Usage: info_log_bench [results] [--keep-all]
//   results: 100000 by default; --keep-all: memory keeps every line, as it did before the log
//   was bounded, for comparison.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/host.h"
#include "channel/dispatch.h"
#include "channel/offline.h"
#include "link/transport.h"
#include "unit/unit_model.h"

namespace {

using namespace vexlon;
constexpr int kChannels = 8;

class StillClock : public Clock {
  public:
    std::string LongTime() override { return "09:30:15"; }
    std::string ShortDate() override { return "2024/7/5"; }
    std::uint64_t Milliseconds() override { return ms; }
    void Wait(unsigned wait) override { ms += wait; }
    std::uint64_t ms = 0;
};

class SilentDialogs : public Dialogs {
  public:
    BoxAnswer MessageBox(const std::string& text, BoxIcon, BoxButtons) override {
        std::fprintf(stderr, "box: %s\n", text.c_str());
        return BoxAnswer::Ok;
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

class UnitPort : public SerialPort {
  public:
    sim::UnitModel* unit = nullptr;
    std::string name;
    bool open = false;
    void SetName(const std::string& n) override { name = n; }
    const std::string& Name() const override { return name; }
    bool Open() override { return open = true; }
    void Close() override { open = false; }
    bool IsOpen() const override { return open; }
    bool Write(const std::uint8_t* data, std::size_t n) override {
        if (open) unit->Receive(data, n);
        return open;
    }
};

struct Shift {
    StillClock clock;
    XorShiftRandom random;
    SilentDialogs dialogs;
    Devices devices;
    std::array<UnitPort, kChannels> ports;
    std::array<std::unique_ptr<sim::UnitModel>, kChannels> units;
    std::array<std::vector<std::uint8_t>, kChannels> queued, delivering;
    std::unique_ptr<Host> host;

    explicit Shift(const std::string& folder) {
        Platform p{clock, random, dialogs, devices, {}};
        for (int i = 0; i < kChannels; ++i) {
            units[i] = std::make_unique<sim::UnitModel>(static_cast<std::uint32_t>(i + 1));
            units[i]->transmit = [this, i](const std::uint8_t* d, std::size_t n) {
                queued[i].insert(queued[i].end(), d, d + n);
            };
            ports[i].unit = units[i].get();
            p.ports[i] = &ports[i];
        }
        host = MakeHost(p);
        host->startDirectory = folder;
        SelectedChip& c = host->chip;
        c.chipSelected = true;
        c.familyCode = 0x00;
        c.chipIndex = 10;
        c.flashSizeKB = 16;
        c.eepSize = 1024;
        c.sectorSize = 1024;
        c.sectorCount = 16;
        c.flashEnd = 16 * 1024 - 1;
        c.eepEnd = 0x3FF;
        c.targetFlags = 0x42;
        for (std::size_t i = 0; i < 16 * 1024; ++i)
            host->images.image[i] = static_cast<std::uint8_t>((i * 13) ^ (i >> 9));
        host->images.imageLoaded = true;
        DiscoverDevices(*host);
        Pump();
        RunChannelLoop(*host, StartDownload);
        Pump();
        StartOfflineProgrm1Click(*host);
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
};

std::string StatusField(const char* name) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(name, 0) == 0) {
            line.erase(0, line.find_first_not_of(" \t", std::char_traits<char>::length(name)));
            return line;
        }
    }
    return "?";
}

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

double Milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
    const long results = argc > 1 ? std::atol(argv[1]) : 100000;
    const bool keepAll = argc > 2 && std::string(argv[2]) == "--keep-all";
    std::random_device rd;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vexlon-info-log-bench-" + std::to_string(rd()));
    std::filesystem::create_directories(folder);
    std::printf("load average at start: %s\n", LoadAverage().c_str());
    std::vector<double> saves;
    {
        Shift shift(folder.string());
        Host& h = *shift.host;
        if (keepAll) h.log.SetKeptLines(static_cast<std::size_t>(-1) / 2);
        std::printf("%9s %12s %10s %10s %12s %10s\n", "results", "log lines", "in memory", "VmRSS",
                    "VmHWM", "result log MB");
        const auto report = [&](long done) {
            std::error_code ec;
            std::uintmax_t bytes = 0;
            for (const auto& e : std::filesystem::directory_iterator(folder))
                bytes = std::max(bytes, e.file_size(ec));
            std::printf("%9ld %12llu %10zu %10s %12s %10.1f\n", done,
                        static_cast<unsigned long long>(h.log.LineCount()),
                        h.log.NewestLines().size(), StatusField("VmRSS:").c_str(),
                        StatusField("VmHWM:").c_str(), static_cast<double>(bytes) / 1e6);
            std::fflush(stdout);
        };
        report(0);
        const auto start = std::chrono::steady_clock::now();
        for (long n = 0; n < results;) {
            for (int i = 0; i < kChannels && n < results; ++i, ++n) {
                const auto t0 = std::chrono::steady_clock::now();
                if (!shift.units[i]->StartOfflineRun()) {
                    std::fprintf(stderr, "unit %d did not start a run\n", i + 1);
                    return 1;
                }
                shift.Pump();
                // The result that reaches the 2000th saves the log inside its report's handling.
                if (h.ch.ResultsSinceSave == 0)
                    saves.push_back(Milliseconds(std::chrono::steady_clock::now() - t0));
            }
            if (n % 10000 == 0) report(n);
        }
        const double total = Milliseconds(std::chrono::steady_clock::now() - start);
        const std::uint64_t counted = std::uint64_t{h.ch.TotalOk} + h.ch.TotalNg;
        if (counted != static_cast<std::uint64_t>(results)) {
            std::fprintf(stderr, "%llu results counted of %ld\n",
                         static_cast<unsigned long long>(counted), results);
            return 1;
        }
        std::printf("whole run: %.0f ms for %ld results\n", total, results);
    }
    std::filesystem::remove_all(folder);
    std::vector<double> sorted = saves;
    std::sort(sorted.begin(), sorted.end());
    std::printf("result-log saves: %zu\n", saves.size());
    if (!sorted.empty()) {
        std::printf("save time (ms, including that one run's handling): median %.1f, max %.1f\n",
                    sorted[sorted.size() / 2], sorted.back());
        std::printf("save time by save (ms):");
        for (std::size_t i = 0; i < saves.size(); ++i)
            std::printf("%s%.1f", i % 10 ? " " : "\n  ", saves[i]);
        std::printf("\n");
    }
    std::printf("load average at end: %s\n", LoadAverage().c_str());
    return 0;
}
