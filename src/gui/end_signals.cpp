#include "gui/end_signals.h"

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#endif

namespace vexlon::gui {

#ifdef Q_OS_UNIX

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP};

// A signal handler can reach nothing but these: whether a signal came, and the write end of the
// pair that wakes the event loop.
volatile std::sig_atomic_t gEnding = 0;
int gWake[2] = {-1, -1};

extern "C" void NoteEnd(int signal) {
    if (gEnding == 0) {
        gEnding = 1;
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(gWake[1], &byte, 1);
        return;
    }
    // The close in progress hangs (a port that will not close, say): end as without a handler.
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

EndSignals::EndSignals() {
    gEnding = 0;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gWake) != 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(gWake[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
        char bytes[16];
        while (::read(gWake[0], bytes, sizeof bytes) > 0) {
        }
        // Once only, however the close goes on.
        notifier_->setEnabled(false);
        if (onEnd) onEnd();
    });
    for (int signal : kSignals)
        Handle(signal, NoteEnd);
}

EndSignals::~EndSignals() {
    for (int signal : kSignals)
        Handle(signal, SIG_DFL);
    notifier_.reset();
    for (int& fd : gWake) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

#else

EndSignals::EndSignals() = default;
EndSignals::~EndSignals() = default;

#endif

}  // namespace vexlon::gui
