// Time as the operator's system shows it, and waits. Injected so tests pin the time.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace vexlon {

class Clock {
  public:
    virtual ~Clock() = default;
    // The current time in the system's long time format, e.g. "14:05:33".
    virtual std::string LongTime() = 0;
    // The current date in the system's short date format, e.g. "2021-3-12".
    virtual std::string ShortDate() = 0;
    // A monotonic millisecond count.
    virtual std::uint64_t Milliseconds() = 0;
    // Wall-clock time in UTC, milliseconds since 1970, for the production records.
    virtual std::int64_t UtcMilliseconds() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
    // Waits the given time; the window keeps its event loop responsive meanwhile where it can.
    virtual void Wait(unsigned milliseconds) = 0;
};

}  // namespace vexlon
