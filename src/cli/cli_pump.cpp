/*
 * Runs the Qt event loop of a command-line run until a caller's condition holds, a signal arrives
 * or a time limit passes. The constructor wraps every port's received, receive-error and hang-up
 * callbacks so that each one then calls afterPortEvent_. Loop sets that member to a check of
 * done() only while it runs and clears it afterwards. Each 10-ms tick of Loop steps the host's
 * timer and checks done() and the limit; the signal notifier asks stop().
 */
#include "cli/cli_pump.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include "channel/dispatch.h"
#include "host/host.h"
#include "platform/signal_wake.h"

namespace vexlon::cli {

namespace {

// Calls after() behind every event a port delivers (bytes, receive error, hang-up).
void WatchPorts(std::array<QtSerialPort, kMaxChannels>& ports, std::function<void()>& after) {
    // The wrappers keep a reference to the Pump's afterPortEvent_, so the Pump has to outlive any
    // event these ports deliver.
    for (QtSerialPort& port : ports) {
        QtSerialPort::Events e = port.GetEvents();
        // The handler the port already had is captured as next and still runs first; after is
        // asked only when a loop has set it.
        e.received = [&after, next = e.received](const std::uint8_t* data, std::size_t n) {
            next(data, n);
            if (after) after();
        };
        e.receiveError = [&after, next = e.receiveError] {
            next();
            if (after) after();
        };
        e.hangup = [&after, next = e.hangup] {
            next();
            if (after) after();
        };
        port.SetEvents(std::move(e));
    }
}

}  // namespace

Pump::Pump(Host& host, std::array<QtSerialPort, kMaxChannels>& ports,
           platform::SignalWake& interruption)
    : host_(host), interruption_(interruption) {
    WatchPorts(ports, afterPortEvent_);
}

bool Pump::Interrupted() const {
    return interruption_.Signal() != 0;
}

int Pump::Signal() const {
    return interruption_.Signal();
}

void Pump::Until(const std::function<bool()>& done, qint64 limitMs) {
    // A condition already met, or a signal already received, returns without starting an event
    // loop.
    if (Interrupted() || done()) return;
    Loop(
        done, [this] { return Interrupted(); }, limitMs);
}

void Pump::CatchSecondSignal(bool on) {
    interruption_.CatchSecondSignal(on);
}

void Pump::UntilSecondSignal(const std::function<bool()>& done) {
    // There is no time limit here (-1): only done() or a caught second signal ends the wait.
    if (SecondSignal() != 0 || done()) return;
    Loop(
        done, [this] { return SecondSignal() != 0; }, -1);
}

int Pump::SecondSignal() const {
    return interruption_.SecondSignal();
}

void Pump::Loop(const std::function<bool()>& done, const std::function<bool()>& stop,
                qint64 limitMs) {
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(10);
    // Timer1Timer runs before done() is asked, so a timeout it settles counts at once. With
    // limitMs 500 the loop quits at the first tick at or past 500 ms, up to one tick late.
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        Timer1Timer(host_);
        if (done() || (limitMs >= 0 && clock.elapsed() >= limitMs)) loop.quit();
    });
    // Without a notifier, stop() is never asked inside the loop, and only done() or the limit ends
    // it.
    if (QSocketNotifier* n = interruption_.Notifier())
        QObject::connect(n, &QSocketNotifier::activated, &loop, [&] {
            if (stop()) loop.quit();
        });
    // The lambda holds references to this frame's loop and done, so it is cleared once exec()
    // returns, and later port events do nothing.
    afterPortEvent_ = [&] {
        if (done()) loop.quit();
    };
    tick.start();
    loop.exec();
    afterPortEvent_ = nullptr;
}

}  // namespace vexlon::cli
