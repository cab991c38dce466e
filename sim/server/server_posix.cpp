/*
 * Runs the server's single-threaded loop on POSIX systems. Each pass services every unit at the
 * current time and keeps the earliest wake-up any unit asks for. It then builds a poll set with
 * the stop descriptor first and one entry per live unit, and waits in ppoll. A readable stop
 * descriptor ends the loop with true. Otherwise each polled unit is told whether its port became
 * readable or writable, since fds and polled stay aligned with an offset of one.
 */
#include "server.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace vexlon::sim {

namespace {

std::uint64_t NowUs(std::chrono::steady_clock::time_point start) {
    const auto elapsed = std::chrono::steady_clock::now() - start;
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
}

// The poll time-out up to the next wake-up; null (wait for a descriptor) when none is due.
const timespec* TimeoutUntil(std::uint64_t wakeUs, std::uint64_t nowUs, timespec& t) {
    if (wakeUs == UnitEndpoint::kNever) return nullptr;
    // A wake-up already past gives a zero time-out, so ppoll returns at once instead of waiting.
    const std::uint64_t us = wakeUs > nowUs ? wakeUs - nowUs : 0;
    t.tv_sec = static_cast<time_t>(us / 1'000'000);
    t.tv_nsec = static_cast<long>(us % 1'000'000 * 1000);
    return &t;
}

}  // namespace

bool Serve(std::vector<std::unique_ptr<ServedUnit>>& units, StopWatch stopFd) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<pollfd> fds;
    std::vector<ServedUnit*> polled;
    for (;;) {
        std::uint64_t now = NowUs(start);
        std::uint64_t wake = UnitEndpoint::kNever;
        fds.assign(1, pollfd{stopFd, POLLIN, 0});
        polled.clear();
        for (auto& u : units) {
            u->Service(now);
            wake = std::min(wake, u->NextWakeUs());
            if (!u->Live()) continue;
            const short events = static_cast<short>((u->WantsBytes() ? POLLIN : 0) |
                                                    (u->WaitsForRoom() ? POLLOUT : 0));
            fds.push_back(pollfd{u->Port().PollFd(), events, 0});
            polled.push_back(u.get());
        }
        timespec t{};
        if (ppoll(fds.data(), fds.size(), TimeoutUntil(wake, now, t), nullptr) < 0) {
            // A signal breaking the wait only starts a new pass; a stop request is still seen,
            // because its handler has written to the stop pipe, which the next ppoll finds
            // readable.
            if (errno == EINTR) continue;
            std::fprintf(stderr, "vexlon-sim: poll: %s\n", std::strerror(errno));
            return false;
        }
        if (fds[0].revents & POLLIN) return true;
        // Time is read again after the wait, so OnReady sees when readiness was found and not when
        // the pass began.
        now = NowUs(start);
        for (std::size_t i = 0; i < polled.size(); ++i)
            polled[i]->OnReady(fds[i + 1].revents & POLLIN, fds[i + 1].revents & POLLOUT, now);
    }
}

}  // namespace vexlon::sim
