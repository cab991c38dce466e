// A Host on the real Qt platform layer, for tests over pseudo-terminals: the ports, the device
// list (the serial device table only, no devices of this machine) and the clock are the real
// ones; dialogs and random numbers are the test fakes. Counts the events each port delivers.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "fakes.h"
#include "host/host.h"
#include "platform/qt_platform.h"

namespace vexlon::test {

struct QtHost {
    QtPlatform platform;
    FakeRandom random;
    FakeDialogs dialogs;
    std::unique_ptr<Host> host;
    std::array<int, kMaxChannels> hangups{};
    std::array<int, kMaxChannels> receiveErrors{};
    std::vector<std::string> tableErrors;

    explicit QtHost(const std::string& tablePath);
    Host& h() { return *host; }
    int Hangups(int ch) const { return hangups[static_cast<std::size_t>(ch - 1)]; }
    int ReceiveErrors(int ch) const { return receiveErrors[static_cast<std::size_t>(ch - 1)]; }
    bool Connected(int first, int last) const;
    // True when the information log has a line that ends with text.
    bool LogHas(const std::string& text) const;
};

// Writes a serial device table of the given lines; returns its path inside folder.
std::string WriteTable(const std::string& folder, const std::vector<std::string>& lines);

}  // namespace vexlon::test
