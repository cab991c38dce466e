// Throughput of the link codec on the largest request (4170 bytes): check value, framing, and
// cutting plus unframing. The serial line carries about 0.09 MB/s per channel.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "protocol/frame_codec.h"
#include "protocol/packet_crc.h"

namespace {

using namespace vexlon;

// Request fills 4170 bytes from a linear congruential generator with a fixed seed, so every run
// hashes and frames the same data; keeping bits 16 to 23 of the state avoids the low bits, which
// repeat with a short period.
std::vector<std::uint8_t> Request() {
    std::vector<std::uint8_t> p(4170);
    std::uint32_t x = 12345;
    for (auto& b : p) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 16);
    }
    return p;
}

void BM_PacketCrc(benchmark::State& state) {
    auto p = Request();
    for (auto _ : state)
        benchmark::DoNotOptimize(PacketCrc(p.data(), 0, p.size() - 1));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.size()));
}
BENCHMARK(BM_PacketCrc);

void BM_EncodeFrame(benchmark::State& state) {
    auto p = Request();
    // Static, so one set of link buffers serves every run of this benchmark instead of being made
    // again for each.
    static LinkBuffers link;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            EncodeFrame(p.data(), p.size(), link.transmit.data(), link.transmit.size()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.size()));
}
BENCHMARK(BM_EncodeFrame);

void BM_CutAndDecode(benchmark::State& state) {
    auto p = Request();
    static LinkBuffers link;
    const std::size_t n =
        EncodeFrame(p.data(), p.size(), link.transmit.data(), link.transmit.size());
    // The frame is encoded and copied into the receive side once, before the loop, so only cutting
    // and unframing are timed.
    std::memcpy(link.receive.data(), link.transmit.data(), n);
    for (auto _ : state) {
        std::size_t pos = 0;
        std::size_t length = 0;
        CutFrame(link, n, pos);
        benchmark::DoNotOptimize(DecodeFrame(link, length));
    }
    // Bytes are counted as the request's size, not the frame's length n, so all three rates are on
    // the same basis.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.size()));
}
BENCHMARK(BM_CutAndDecode);

}  // namespace

BENCHMARK_MAIN();
