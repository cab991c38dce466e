// Loading a 4-MB image from Intel HEX and S-record files, against srec_cat converting the same
// files to binary. The files are made by srec_cat from random data, placed at 0x08000000.
// srec_cat's time is one whole process run (start-up included), averaged over a few runs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "target/object_file.h"

namespace {

using namespace vexlon;

// An absolute path, so srec_cat is not looked up on the search path.
constexpr char kSrecCat[] = "/usr/bin/srec_cat";
constexpr std::uint32_t kBase = 0x08000000;
constexpr std::size_t kImageSize = 0x400000;
constexpr int kSrecCatRuns = 5;

// ready is true only when srec_cat made both files.
struct Files {
    std::filesystem::path dir;
    std::string hex;
    std::string srec;
    bool ready = false;
};

// True only when std::system reports an exit status of 0.
bool Run(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

// The image's bytes come from mt19937 seeded with 1, so they are the same on every run, while the
// folder's name takes a random_device number so separate runs do not share a folder. srec_cat's
// -offset shifts the binary up to kBase.
Files MakeFiles() {
    Files f;
    std::random_device entropy;
    f.dir = std::filesystem::temp_directory_path() / ("objfile_bench_" + std::to_string(entropy()));
    std::filesystem::create_directories(f.dir);
    const std::string bin = (f.dir / "image.bin").string();
    std::vector<char> bytes(kImageSize);
    std::mt19937 gen(1);
    for (auto& b : bytes)
        b = static_cast<char>(gen());
    std::ofstream(bin, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(kImageSize));
    f.hex = (f.dir / "image.hex").string();
    f.srec = (f.dir / "image.s19").string();
    const std::string in = std::string(kSrecCat) + " '" + bin + "' -binary -offset 0x08000000";
    // With &&, the S-record file is not attempted when the Intel HEX conversion fails.
    f.ready = Run(in + " -o '" + f.hex + "' -intel") && Run(in + " -o '" + f.srec +
                                                            "' -motorola -address-length=4 "
                                                            "-execution-start-address=0x08000000");
    return f;
}

// The files are made once, on the first call, whether that comes from a benchmark or from main.
Files& TheFiles() {
    static Files files = MakeFiles();
    return files;
}

void Load(benchmark::State& state, bool hex) {
    const Files& f = TheFiles();
    if (!f.ready) {
        state.SkipWithError("srec_cat could not make the files");
        return;
    }
    // Allocated once and reused, so no allocation falls inside the timed loop.
    static std::vector<std::uint8_t> buffer(kImageSize);
    const std::string& path = hex ? f.hex : f.srec;
    for (auto _ : state) {
        const LoadResult r = hex ? DoOpenFile_HEX32_Routine(path, kBase, buffer.data(), kImageSize)
                                 : DoOpenFile_SXx_Routine(path, kBase, buffer.data(), kImageSize);
        if (!r.ok) state.SkipWithError(r.error.c_str());
        benchmark::DoNotOptimize(buffer.data());
    }
    // Throughput is counted on the text file's size, not on the 4-MB image, so a 4-MB image in a
    // file of, say, 11 MB counts as 11 MB a pass.
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(std::filesystem::file_size(path)));
}

void BM_LoadIntelHex(benchmark::State& state) {
    Load(state, true);
}
BENCHMARK(BM_LoadIntelHex)->Unit(benchmark::kMillisecond);

void BM_LoadSRecord(benchmark::State& state) {
    Load(state, false);
}
BENCHMARK(BM_LoadSRecord)->Unit(benchmark::kMillisecond);

// Milliseconds of one `srec_cat <file> -o out.bin -binary`, averaged; negative on failure.
double SrecCatMs(const std::string& path, const char* format) {
    const std::string out = (TheFiles().dir / "out.bin").string();
    // -offset -0x08000000 moves the data back to address zero, so the output is the plain image;
    // out.bin is overwritten on each run and removed with the folder.
    const std::string command = std::string(kSrecCat) + " '" + path + "' " + format +
                                " -offset -0x08000000 -o '" + out + "' -binary";
    // The clock spans all five process runs, start-up included; a failure on any run gives -1 at
    // once.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kSrecCatRuns; ++i)
        if (!Run(command)) return -1;
    const std::chrono::duration<double, std::milli> spent =
        std::chrono::steady_clock::now() - start;
    return spent.count() / kSrecCatRuns;
}

// Keeps each benchmark's real time per iteration, in milliseconds.
class Recorder : public benchmark::ConsoleReporter {
  public:
    // Only plain iteration runs without error are kept, so aggregate rows are left out; the list
    // still goes on to the console.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                ms[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> ms;
};

void Compare(const Recorder& recorder, const char* name, const std::string& path,
             const char* format) {
    const auto ours = recorder.ms.find(name);
    // A benchmark left out by a filter has no entry, and its comparison is skipped.
    if (ours == recorder.ms.end()) return;
    const double theirs = SrecCatMs(path, format);
    if (theirs < 0) {
        std::printf("%-16s srec_cat failed\n", name);
        return;
    }
    // Above 1 means our loader is faster: ours 20 ms against srec_cat 100 ms prints 5.0x.
    std::printf("%-16s ours %8.2f ms   srec_cat %8.2f ms   srec_cat / ours = %.1fx\n", name,
                ours->second, theirs, theirs / ours->second);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Unknown arguments end the program before any file is made.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    if (TheFiles().ready) {
        std::printf("\n4-MB image, srec_cat averaged over %d runs:\n", kSrecCatRuns);
        Compare(recorder, "BM_LoadIntelHex", TheFiles().hex, "-intel");
        Compare(recorder, "BM_LoadSRecord", TheFiles().srec, "-motorola");
    }
    // The error_code form keeps a failed removal from throwing.
    std::error_code ignored;
    std::filesystem::remove_all(TheFiles().dir, ignored);
    benchmark::Shutdown();
    return 0;
}
