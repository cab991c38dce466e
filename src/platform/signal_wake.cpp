/*
 * Turns asynchronous POSIX signals into calls on the Qt event loop. The handler only stores the
 * signal's number in a global and writes one byte to a socket pair. A QSocketNotifier on the read
 * end drains those bytes and calls onSignal. All state is global because a handler can reach
 * nothing else, so the constructor resets it and the destructor puts the default handlers back
 * before it closes the pair.
 */
#include "platform/signal_wake.h"

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#endif

namespace vexlon::platform {

#ifdef Q_OS_UNIX

namespace {

// A signal handler can reach nothing but these: the signals' numbers, whether a second one is
// awaited, and the write end of the pair that wakes the event loop.
volatile std::sig_atomic_t gSignal = 0;
volatile std::sig_atomic_t gSecondSignal = 0;
volatile std::sig_atomic_t gCatchSecond = 0;
int gWake[2] = {-1, -1};

// The pair is nonblocking, so a full buffer makes the write fail rather than stall the handler.
// Any one pending byte already wakes the loop, so the result can be ignored.
void Wake() {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(gWake[1], &byte, 1);
}

// The first signal always takes the first slot, and a second takes the other slot only while
// catching is on. Any other signal restores the default action and is raised again, so the process
// ends as that signal would have ended it: with catching off, a second Ctrl+C terminates.
extern "C" void NoteSignal(int signal) {
    if (gSignal == 0) {
        gSignal = signal;
        Wake();
        return;
    }
    if (gCatchSecond != 0 && gSecondSignal == 0) {
        gSecondSignal = signal;
        Wake();
        return;
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void Handle(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
}

}  // namespace

SignalWake::SignalWake(Watch watch) {
    gSignal = 0;
    gSecondSignal = 0;
    gCatchSecond = 0;
    // On failure no handler is installed, so Notifier() stays null and Signal() stays 0.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gWake) != 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(gWake[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
        char bytes[16];
        // The read end is nonblocking too, so this drains every pending byte and stops rather than
        // blocks; several signals that arrive together give one onSignal call.
        while (::read(gWake[0], bytes, sizeof bytes) > 0) {
        }
        if (onSignal) onSignal();
    });
    if (watch == Watch::RunEnd) signals_[count_++] = SIGINT;
    signals_[count_++] = SIGTERM;
    signals_[count_++] = SIGHUP;
    for (int i = 0; i < count_; ++i)
        Handle(signals_[i], NoteSignal);
}

SignalWake::~SignalWake() {
    for (int i = 0; i < count_; ++i)
        Handle(signals_[i], SIG_DFL);
    // Dropped before the descriptors close, so the notifier never watches a closed one.
    notifier_.reset();
    for (int& fd : gWake) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

int SignalWake::Signal() const {
    return gSignal;
}

void SignalWake::CatchSecondSignal(bool on) {
    gCatchSecond = on ? 1 : 0;
}

int SignalWake::SecondSignal() const {
    return gSecondSignal;
}

#else

SignalWake::SignalWake(Watch) {}
SignalWake::~SignalWake() = default;
int SignalWake::Signal() const {
    return 0;
}
void SignalWake::CatchSecondSignal(bool) {}
int SignalWake::SecondSignal() const {
    return 0;
}

#endif

}  // namespace vexlon::platform
