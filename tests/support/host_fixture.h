// A Host wired to fakes: eight fake ports, a pinned clock, scripted dialogs.
#pragma once

#include <array>
#include <memory>

#include "channel/station.h"
#include "fakes.h"
#include "host/host.h"

namespace vexlon::test {

struct HostFixture {
    FakeClock clock;
    FakeRandom random;
    FakeDialogs dialogs;
    FakeSerialDevices devices;
    std::array<FakeSerialPort, kMaxChannels> ports;
    // Declared after the fakes, so the host is built after every fake it is given and destroyed
    // before them.
    std::unique_ptr<Host> host;

    HostFixture() {
        Platform p{clock, random, dialogs, devices, {}};
        for (int i = 0; i < kMaxChannels; ++i)
            p.ports[static_cast<std::size_t>(i)] = &ports[static_cast<std::size_t>(i)];
        host = MakeStation(p);
        // Set after the host is made; from then on every box waits boxOpenMs on this clock.
        dialogs.clock = &clock;
    }
    // Channels count from 1: Port(1) is ports[0].
    FakeSerialPort& Port(int ch) { return ports[static_cast<std::size_t>(ch - 1)]; }
    Host& h() { return *host; }
};

}  // namespace vexlon::test
