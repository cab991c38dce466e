#include "stop_signal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace vexlon::sim {

namespace {

// The write end of the self-pipe; a signal handler can reach nothing else.
volatile sig_atomic_t stopWriteFd = -1;

void OnStopSignal(int) {
    const char byte = 1;
    if (stopWriteFd >= 0) {
        const ssize_t n = ::write(stopWriteFd, &byte, 1);
        (void)n;  // a full pipe already holds a stop request
    }
}

}  // namespace

bool InstallStopSignals(StopWatch& watch) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    stopWriteFd = fds[1];
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
    watch = fds[0];
    return true;
}

}  // namespace vexlon::sim
