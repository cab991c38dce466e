#include "cli/cli_units.h"

#include <algorithm>

#include "channel/transport.h"
#include "cli/cli_commands.h"
#include "cli/cli_pump.h"
#include "core/format.h"
#include "host/host.h"

namespace vexlon::cli {

namespace {

// "/dev/pts/3 (\Device\VCP2), /dev/pts/5 (\Device\VCP4)"
std::string Named(Host& host, const std::vector<std::string>& ports) {
    const std::vector<SerialDevice> devices = host.platform.devices.List();
    std::string text;
    for (const std::string& port : ports) {
        if (!text.empty()) text += ", ";
        text += port;
        const auto d = std::find_if(devices.begin(), devices.end(),
                                    [&port](const SerialDevice& s) { return s.portName == port; });
        if (d != devices.end()) text += " (" + d->deviceName + ")";
    }
    return text;
}

}  // namespace

std::vector<std::string> FindUnits(Host& host, Pump& pump, int waitMs) {
    host.discoveryPending = false;
    DiscoverDevices(host);
    const int opened = static_cast<int>(
        std::min<std::size_t>(host.form.ComboBoxCOM.items.size(), host.ch.ChannelCount));
    pump.Until([&] { return ConnectedCount(host) >= opened; }, waitMs);
    // The search gives every port it tries a channel of its own; this is the only search of
    // the run, so a channel with a port name was given it now.
    std::vector<std::string> unanswered;
    for (int n = 1; n <= host.ch.ChannelCount; ++n) {
        const ChannelState& c = host.ch[n];
        if (!c.PortName.empty() && !c.Connected) unanswered.push_back(c.PortName);
    }
    return unanswered;
}

int CheckUnits(Host& host, const CliOptions& o, const std::vector<std::string>& unanswered,
               RunReport& report, std::string& error) {
    const int found = ConnectedCount(host);
    report.unitsFound = found;
    report.unansweredPorts = unanswered;
    if (!unanswered.empty())
        host.log.AddInfoLine("No programmer unit answered on " + Named(host, unanswered));
    if (found == 0) {
        error = "no programmer unit found";
        return kExitNoDevice;
    }
    if (found >= o.expectUnits) return kExitOk;
    error = Format("%d programmer units expected, %d answered; ", o.expectUnits, found) +
            (unanswered.empty() ? "no other port is listed"
                                : "no answer on " + Named(host, unanswered));
    return kExitNoDevice;
}

}  // namespace vexlon::cli
