/*
 * Claims the units' station lock, searches for programmer units and judges how many answered.
 * ClaimUnits runs before any port is touched and retries the claim every 50 ms until it is
 * granted, the --wait-units time is up or a signal arrives. FindUnits then runs the device search,
 * waits through the pump for the opened ports to identify themselves and collects the ports that
 * stayed silent. CheckUnits puts these into the report and turns no answer, or fewer answers than
 * expected, into kExitNoDevice. Its message names the ports another program holds open.
 */
#include "cli/cli_units.h"

#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <cstdio>

#include "app/station_lock.h"
#include "channel/transport.h"
#include "cli/cli_commands.h"
#include "cli/cli_pump.h"
#include "core/format.h"
#include "host/host.h"
#include "platform/signal_wake.h"

namespace vexlon::cli {

namespace {

// "/dev/pts/3 (\Device\VCP2), /dev/pts/5 (\Device\VCP4)"
std::string Named(Host& host, const std::vector<std::string>& ports) {
    const std::vector<SerialDevice> devices = host.platform.devices.List();
    std::string text;
    for (const std::string& port : ports) {
        if (!text.empty()) text += ", ";
        text += port;
        // A port with no matching device in the list is named without a parenthesis.
        const auto d = std::find_if(devices.begin(), devices.end(),
                                    [&port](const SerialDevice& s) { return s.portName == port; });
        if (d != devices.end()) text += " (" + d->deviceName + ")";
    }
    return text;
}

// The units' ports the search did not list because another program holds them open.
std::vector<std::string> PortsInUse(Host& host) {
    const auto& listed = host.form.ComboBoxCOM.items;
    std::vector<std::string> held;
    for (const SerialDevice& d : host.platform.devices.List()) {
        // rfind at position 0 is a prefix test, so only devices whose name starts with
        // kDevicePrefix are considered.
        if (d.deviceName.rfind(kDevicePrefix, 0) != 0) continue;
        if (std::find(listed.begin(), listed.end(), d.portName) != listed.end()) continue;
        // Only ports the search did not list are probed.
        if (host.platform.devices.Probe(d.portName) == PortAccess::InUse)
            held.push_back(d.portName);
    }
    return held;
}

// "; /dev/pts/3 (\Device\VCP0) is in use by another program", or nothing.
std::string InUseNote(Host& host) {
    const std::vector<std::string> held = PortsInUse(host);
    if (held.empty()) return {};
    return "; " + Named(host, held) + (held.size() == 1 ? " is" : " are") +
           " in use by another program";
}

constexpr int kClaimPollMs = 50;

}  // namespace

bool NeedsUnits(const CliOptions& o) {
    return !o.command.empty() && o.command != "release";
}

std::string ClaimUnits(UnitsClaim& claim, const CliOptions& o, platform::SignalWake& interruption) {
    QElapsedTimer waited;
    waited.start();
    // With --wait-units 0 the first refusal is returned at once, because elapsed time is already
    // at least zero.
    const qint64 patience = static_cast<qint64>(o.waitUnitsSeconds) * 1000;
    bool told = false;
    for (;;) {
        const std::string refusal = claim.Claim();
        // The claim's warning is printed on every attempt that reports one.
        if (!claim.Warning().empty())
            std::fprintf(stderr, "warning: %s\n", claim.Warning().c_str());
        // The last refusal is returned, which is empty when the lock was granted.
        if (refusal.empty() || waited.elapsed() >= patience || interruption.Signal())
            return refusal;
        // The waiting notice is printed once, not on every poll.
        if (!told) {
            std::fprintf(stderr, "vexlon-cli: %s; waiting up to %d s\n", refusal.c_str(),
                         o.waitUnitsSeconds);
            told = true;
        }
        QThread::msleep(kClaimPollMs);
    }
}

std::vector<std::string> FindUnits(Host& host, Pump& pump, int waitMs) {
    host.discoveryPending = false;
    DiscoverDevices(host);
    // The wait is capped at the channel count: with 6 listed ports and 4 channels, it waits for 4
    // connections.
    const int opened = static_cast<int>(
        std::min<std::size_t>(host.form.ComboBoxCOM.items.size(), host.ch.ChannelCount));
    pump.Until([&] { return ConnectedCount(host) >= opened; }, waitMs);
    // The search gives every port it tries a channel of its own; this is the only search of
    // the run, so a channel with a port name was given it now.
    std::vector<std::string> unanswered;
    // Channels are numbered from 1 through ChannelCount.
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
    // No answer at all is reported before the --expect-units check.
    if (found == 0) {
        error = "no programmer unit found" + InUseNote(host);
        return kExitNoDevice;
    }
    if (found >= o.expectUnits) return kExitOk;
    // With --expect-units 3, 2 found and /dev/pts/5 silent, the message reads "3 programmer units
    // expected, 2 answered; no answer on /dev/pts/5", plus any in-use note.
    error = Format("%d programmer units expected, %d answered; ", o.expectUnits, found) +
            (unanswered.empty() ? "no other port is listed"
                                : "no answer on " + Named(host, unanswered)) +
            InUseNote(host);
    return kExitNoDevice;
}

}  // namespace vexlon::cli
