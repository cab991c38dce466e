/*
 * Gives the Clock's texts in the system locale's formats, with the long time stripped of its
 * time-zone fields, plus a steady millisecond count and waits that run a nested event loop.
 */
#include "platform/qt_clock.h"

#include <QEventLoop>
#include <QLocale>
#include <QTimer>
#include <chrono>

namespace vexlon {

QString LongTimeFormat(const QString& localeLongFormat) {
    QString out;
    bool quoted = false;
    for (const QChar c : localeLongFormat) {
        // An apostrophe toggles quoting and is kept; only an unquoted t is dropped, and simplified
        // removes the leftover space, so "HH:mm:ss t" gives "HH:mm:ss".
        if (c == u'\'') quoted = !quoted;
        if (quoted || c != u't') out += c;
    }
    return out.simplified();
}

std::string LongTimeText(const QTime& time) {
    const QLocale locale = QLocale::system();
    const QString format = LongTimeFormat(locale.timeFormat(QLocale::LongFormat));
    return locale.toString(time, format).toStdString();
}

std::string ShortDateText(const QDate& date) {
    return QLocale::system().toString(date, QLocale::ShortFormat).toStdString();
}

std::string QtClock::LongTime() {
    return LongTimeText(QTime::currentTime());
}

std::string QtClock::ShortDate() {
    return ShortDateText(QDate::currentDate());
}

std::uint64_t QtClock::Milliseconds() {
    // Steady time has no fixed start, so only differences between two counts mean anything.
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void QtClock::Wait(unsigned milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(milliseconds), &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace vexlon
