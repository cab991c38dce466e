// The event loop of a command-line run, with the 10-ms tick that ends operations that get no
// answer, so a unit that never answers cannot hold the run.
#pragma once

#include <QtGlobal>
#include <array>
#include <functional>

#include "host/channel_state.h"
#include "platform/qt_serial_port.h"

namespace vexlon {
struct Host;
namespace platform {
class SignalWake;
}
}  // namespace vexlon

namespace vexlon::cli {

class Pump {
  public:
    Pump(Host& host, std::array<QtSerialPort, kMaxChannels>& ports,
         platform::SignalWake& interruption);

    // Runs until done(), an interrupting signal, or limitMs (negative: no limit) have passed.
    // done() is asked after every tick and every port event: the end of a run is seen when its
    // last reply has been handled, not up to a tick later.
    void Until(const std::function<bool()>& done, qint64 limitMs);
    // While on, a second signal is caught rather than ending the program (see SignalWake).
    void CatchSecondSignal(bool on);
    // Runs until done() or a caught second signal, through the first one.
    void UntilSecondSignal(const std::function<bool()>& done);
    // True once SIGINT, SIGTERM or SIGHUP has arrived.
    bool Interrupted() const;
    // The signal that arrived, 0 while none has.
    int Signal() const;
    // The second signal that UntilSecondSignal() stopped at, 0 while none has.
    int SecondSignal() const;

  private:
    // Runs until done(), stop() once a signal has arrived, or limitMs have passed.
    void Loop(const std::function<bool()>& done, const std::function<bool()>& stop, qint64 limitMs);

    Host& host_;
    platform::SignalWake& interruption_;
    std::function<void()> afterPortEvent_;
};

}  // namespace vexlon::cli
