// Runs the Qt event loop in tests until a condition holds, never longer than a deadline.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>

namespace vexlon::test {

inline constexpr int kDeadlineMs = 5000;

// Returns whether done() held before the deadline.
inline bool PumpUntil(const std::function<bool()>& done, int deadlineMs = kDeadlineMs) {
    QTimer wake;  // bounds each wait for events
    wake.start(5);
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() >= deadlineMs) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Lets the event loop run for a while, to see that nothing more happens.
inline void PumpFor(int ms) {
    PumpUntil([] { return false; }, ms);
}

}  // namespace vexlon::test
