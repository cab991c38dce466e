#include "cli/cli_interrupt.h"

#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

namespace vexlon::cli {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// A signal handler can reach nothing but these: the signal's number and the write end of the
// pair that wakes the event loop.
volatile std::sig_atomic_t gSignal = 0;
int gWake[2] = {-1, -1};

extern "C" void NoteSignal(int signal) {
    // A second signal while the run is ending (a port that will not close, say) ends the
    // program at once, as without a handler.
    if (gSignal != 0) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    gSignal = signal;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(gWake[1], &byte, 1);
}

void Handle(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
}

}  // namespace

Interruption::Interruption() {
    gSignal = 0;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gWake) != 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(gWake[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [] {
        char bytes[16];
        while (::read(gWake[0], bytes, sizeof bytes) > 0) {
        }
    });
    for (int signal : kSignals)
        Handle(signal, NoteSignal);
}

Interruption::~Interruption() {
    for (int signal : kSignals)
        Handle(signal, SIG_DFL);
    notifier_.reset();
    for (int& fd : gWake) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

int Interruption::Signal() const {
    return gSignal;
}

}  // namespace vexlon::cli
