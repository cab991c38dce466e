// SIGINT, SIGTERM and SIGHUP end a run in order: the handler only notes the signal and wakes the
// event loop, which stops waiting; the run then marks its unfinished channels, closes the ports
// through their normal close path and writes the run log before it exits 128 + the signal. A
// terminal that goes away (SIGHUP) ends a run as an operator's Ctrl+C does. A second signal
// ends the program at once, unless the run waits for firmware upgrades to end, which it stops.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace vexlon::cli {

class Interruption {
  public:
    // Installs the handlers; the destructor puts the default ones back.
    Interruption();
    ~Interruption();
    Interruption(const Interruption&) = delete;
    Interruption& operator=(const Interruption&) = delete;

    // The signal that arrived, 0 while none has.
    int Signal() const;
    // While on, a second signal is noted and wakes the event loop instead of ending the
    // program; a third one still ends it.
    void CatchSecondSignal(bool on);
    // The second signal caught, 0 while none has been.
    int SecondSignal() const;
    // Emits activated() on the event loop when a signal arrives.
    QSocketNotifier* Notifier() { return notifier_.get(); }

  private:
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace vexlon::cli
