// The clock of the operator's system: its locale's time and date formats, a steady millisecond
// count, and waits that keep the event loop (and so the ports) running.
#pragma once

#include <QDate>
#include <QString>
#include <QTime>
#include <string>

#include "core/clock.h"

namespace vexlon {

class QtClock final : public Clock {
  public:
    std::string LongTime() override;
    std::string ShortDate() override;
    std::uint64_t Milliseconds() override;
    // Runs a nested event loop for the time given; the operator's input waits meanwhile.
    void Wait(unsigned milliseconds) override;
};

// The texts LongTime and ShortDate give at a given time and date.
std::string LongTimeText(const QTime& time);
std::string ShortDateText(const QDate& date);

// The locale's long time format without its time-zone fields: hours, minutes and seconds as
// the system writes them ("HH:mm:ss" or "h:mm:ss AP").
QString LongTimeFormat(const QString& localeLongFormat);

}  // namespace vexlon
