// The platform objects of one program (clock, device list, the eight ports SPComm1 .. SPComm8)
// and the wiring of the ports' events into a Host's receive path.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "host/host.h"
#include "platform/qt_clock.h"
#include "platform/qt_serial_devices.h"
#include "platform/qt_serial_port.h"

namespace vexlon {

struct QtPlatform {
    QtClock clock;
    QtSerialDevices devices;
    std::array<QtSerialPort, kMaxChannels> ports;

    // The interfaces a Host is made with; random and dialogs belong to the program.
    Platform For(Random& random, Dialogs& dialogs);
};

// Sends received bytes, receive errors and hang-ups of port n to channel n + 1 of the host, a
// device's refusal of a line setting and the ports' advice to the host's information log, and
// their diagnostics to the given sink (none: dropped). The ports share one latency advice, which
// names the ports of the units found.
void ConnectPorts(std::array<QtSerialPort, kMaxChannels>& ports, Host& host,
                  const std::function<void(const std::string&)>& diagnostic = {});

}  // namespace vexlon
