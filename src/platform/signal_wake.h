// The signals that end a program from outside (Ctrl+C, a shut-down, a logout, a closed
// terminal) are only noted in their handler, which then wakes the event loop through a socket
// pair; the front end decides on the event loop how to end in order. One process installs at
// most one of these at a time.
#pragma once

#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace vexlon::platform {

class SignalWake {
  public:
    enum class Watch {
        // A shut-down (SIGTERM) or a logout (SIGHUP): what ends a window.
        SessionEnd,
        // Those and Ctrl+C (SIGINT): what ends a run in a terminal.
        RunEnd,
    };
    // Installs the handlers; the destructor puts the default ones back. Systems without POSIX
    // signals install nothing.
    explicit SignalWake(Watch watch);
    ~SignalWake();
    SignalWake(const SignalWake&) = delete;
    SignalWake& operator=(const SignalWake&) = delete;

    // The first signal that arrived, 0 while none has.
    int Signal() const;
    // While on, a second signal is noted and wakes the event loop instead of ending the
    // program; a further one still ends it. Off, the second ends it: a close in progress that
    // hangs (a port that will not close, say) never keeps the program alive.
    void CatchSecondSignal(bool on);
    // The second signal caught, 0 while none has been.
    int SecondSignal() const;
    // Called on the event loop after each noted signal.
    std::function<void()> onSignal;
    // Emits activated() on the event loop when a signal is noted; null where there are none.
    QSocketNotifier* Notifier() { return notifier_.get(); }

  private:
    std::unique_ptr<QSocketNotifier> notifier_;
    int signals_[4] = {};
    int count_ = 0;
};

}  // namespace vexlon::platform
