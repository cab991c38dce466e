// A long shift of the units' own runs: eight in-process programmer units, each with a job
// downloaded by the host, run parts by themselves and send their run reports into the host
// through the real receive path. Every 2000 results the host saves the whole information log
// as a result log. Prints the process's resident memory as the runs go on and the time of each
// result-log save, to show that memory stays flat and each save stays fast.
//
// Usage: info_log_bench [results] [--keep-all]
//   results: 100000 by default; --keep-all: memory keeps every line, as it did before the log
//   was bounded, for comparison.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "channel/dispatch.h"
#include "channel/offline.h"
#include "host/host.h"
#include "job/chip_selection.h"
#include "support/unit_harness.h"

namespace {

using namespace vexlon;
using namespace vexlon::bench;

// The units, each with a 16-KB job of the first family downloaded and started on its own runs.
struct Shift {
    UnitHarness harness{{.boxAnswer = BoxAnswer::Ok, .printBoxes = true}};
    Host& host = *harness.host;

    explicit Shift(const std::string& folder) {
        host.startDirectory = folder;
        harness.ChoosePart(16);
        host.chip.vendorGroup = 0;
        ApplyFamilySetup(host);
        harness.LoadPatternImage(16 * 1024);
        harness.DiscoverAndPump();
        RunChannelLoop(host, StartDownload);
        harness.Pump();
        StartOfflineProgrm1Click(host);
        harness.Pump();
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
        Host& h = shift.host;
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
                if (!shift.harness.units[i]->StartOfflineRun()) {
                    std::fprintf(stderr, "unit %d did not start a run\n", i + 1);
                    return 1;
                }
                shift.harness.Pump();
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
