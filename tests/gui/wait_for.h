// Waiting on the event loop for what the window and the units do on their own time.
#pragma once

#include <QElapsedTimer>
#include <QTest>
#include <functional>

namespace vexlon::test {

// Lets the event loop run until `done` holds or `limitMs` have passed; whether it holds.
inline bool WaitFor(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < limitMs)
        QTest::qWait(10);
    return done();
}

}  // namespace vexlon::test
