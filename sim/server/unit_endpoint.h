// What the server needs of one simulated programmer unit: the bytes the host sends go in, the
// unit's replies come out through transmit, and time moves it on (slow operations, off-line
// run reports). Times are milliseconds since the server started.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>

namespace vexlon::sim {

class UnitEndpoint {
  public:
    static constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

    virtual ~UnitEndpoint() = default;
    virtual void Receive(const std::uint8_t* data, std::size_t length) = 0;
    virtual void Advance(std::uint64_t nowMs) = 0;
    // When the unit next has something to do by itself; kNever when nothing is due.
    virtual std::uint64_t NextDueMs() const = 0;

    std::function<void(const std::uint8_t*, std::size_t)> transmit;
};

}  // namespace vexlon::sim
