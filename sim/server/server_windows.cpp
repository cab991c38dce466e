#include <windows.h>
// After windows.h, which it needs.
#include <mmsystem.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "server.h"

namespace vexlon::sim {

namespace {

std::uint64_t NowUs(std::chrono::steady_clock::time_point start) {
    const auto elapsed = std::chrono::steady_clock::now() - start;
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
}

// The wait's time-out up to the next wake-up, in whole milliseconds rounded up so the wait
// never ends before it; INFINITE (wait for an event) when none is due.
DWORD TimeoutUntil(std::uint64_t wakeUs, std::uint64_t nowUs) {
    if (wakeUs == UnitEndpoint::kNever) return INFINITE;
    const std::uint64_t us = wakeUs > nowUs ? wakeUs - nowUs : 0;
    return static_cast<DWORD>(std::min<std::uint64_t>((us + 999) / 1000, INFINITE - 1));
}

// Windows' timer runs at about 16 ms unless a program asks for finer: the line's pacing and the
// adapter's latency timer need milliseconds.
class FineTimer {
  public:
    FineTimer() : fine_(timeBeginPeriod(1) == TIMERR_NOERROR) {}
    ~FineTimer() {
        if (fine_) timeEndPeriod(1);
    }
    FineTimer(const FineTimer&) = delete;
    FineTimer& operator=(const FineTimer&) = delete;

  private:
    bool fine_;
};

}  // namespace

bool Serve(std::vector<std::unique_ptr<ServedUnit>>& units, StopWatch stop) {
    const FineTimer timer;
    const auto start = std::chrono::steady_clock::now();
    std::vector<HANDLE> events;
    for (;;) {
        std::uint64_t now = NowUs(start);
        std::uint64_t wake = UnitEndpoint::kNever;
        events.assign(1, stop);
        for (auto& u : units) {
            u->Service(now);
            wake = std::min(wake, u->NextWakeUs());
            if (!u->Live()) continue;
            if (u->WantsBytes())
                if (HANDLE e = u->Port().ReadEvent()) events.push_back(e);
            if (u->WaitsForRoom())
                if (HANDLE e = u->Port().WriteEvent()) events.push_back(e);
        }
        const DWORD woken = WaitForMultipleObjects(static_cast<DWORD>(events.size()), events.data(),
                                                   FALSE, TimeoutUntil(wake, now));
        if (woken == WAIT_FAILED) {
            std::fprintf(stderr, "vexlon-sim: wait failed (error %lu)\n", GetLastError());
            return false;
        }
        if (woken == WAIT_OBJECT_0) return true;
        // The ports never block, so every unit asks its own whether bytes or room are there.
        now = NowUs(start);
        for (auto& u : units)
            u->OnReady(true, true, now);
    }
}

}  // namespace vexlon::sim
