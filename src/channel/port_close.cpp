#include "channel/port_close.h"

#include "host/host.h"

namespace vexlon {

namespace {

// Each port is given this long in turn, so that all of them move their bytes meanwhile.
constexpr unsigned kStepMs = 2;

void WriteOutPorts(Host& host, int first, int last) {
    const std::uint64_t until = host.clock().Milliseconds() + kCloseWriteOutMs;
    // The round count bounds the wait as well where the clock stands still.
    for (unsigned round = 0; round < kCloseWriteOutMs / kStepMs; ++round) {
        bool left = false;
        for (int n = first; n <= last; ++n) {
            SerialPort& port = host.Port(n);
            if (port.IsOpen() && !port.WriteOut(kStepMs)) left = true;
        }
        if (!left || host.clock().Milliseconds() >= until) return;
    }
}

}  // namespace

void ClosePorts(Host& host, int first, int last) {
    WriteOutPorts(host, first, last);
    for (int n = first; n <= last; ++n) {
        if (host.Port(n).IsOpen()) host.Port(n).Close();
    }
}

}  // namespace vexlon
