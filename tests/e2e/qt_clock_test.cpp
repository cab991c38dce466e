/*
 * Checks the Qt clock. LongTimeFormat drops the time-zone letters t, with the space beside them,
 * from a locale's long time format and leaves quoted text as it is. Wait lets queued events run
 * while at least the asked time passes.
 */
#include "platform/qt_clock.h"

#include <gtest/gtest.h>

#include <QTimer>

namespace vexlon {
namespace {

TEST(QtClock, LongTimeFormatDropsTheTimeZone) {
    const struct {
        const char* locale;
        const char* shown;
    } cases[] = {
        {"HH:mm:ss t", "HH:mm:ss"},
        {"h:mm:ss AP t", "h:mm:ss AP"},
        {"tttt HH:mm:ss", "HH:mm:ss"},
        {"H 'uur' mm 'et' ss", "H 'uur' mm 'et' ss"},  // quoted letters are text
    };
    for (const auto& c : cases)
        EXPECT_EQ(LongTimeFormat(c.locale).toStdString(), c.shown) << c.locale;
}

TEST(QtClock, WaitKeepsTheEventLoopRunningAndTimePasses) {
    QtClock clock;
    bool ran = false;
    // A zero-delay timer runs only if Wait processes events.
    QTimer::singleShot(0, [&] { ran = true; });
    const std::uint64_t before = clock.Milliseconds();
    clock.Wait(20);
    EXPECT_TRUE(ran);
    EXPECT_GE(clock.Milliseconds() - before, 20u);
}

}  // namespace
}  // namespace vexlon
