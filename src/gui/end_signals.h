// The signals a desktop sends a program it ends (SIGTERM at a shut-down, SIGHUP at a logout):
// the window then closes as when the operator chooses Exit, so that the ports are closed, the
// run log written and the records closed, instead of the process vanishing midway. The handler
// only notes the signal and wakes the event loop; a second signal ends the program at once.
#pragma once

#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace vexlon::gui {

class EndSignals {
  public:
    // Installs the handlers; the destructor puts the default ones back. Systems without these
    // signals install nothing.
    EndSignals();
    ~EndSignals();
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

    // Called on the event loop when the first of the signals arrives.
    std::function<void()> onEnd;

  private:
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace vexlon::gui
