/*
 * Starts firmware upgrades on connected, idle channels and, when a signal cut the later wait
 * short, lets the upgrades already begun run to their end. StartUpgrades turns on catching of a
 * second signal and FinishUpgrades turns it off, so the caller runs its own wait between the two.
 */
#include "cli/cli_upgrade.h"

#include "channel/firmware_upgrade.h"
#include "cli/cli_pump.h"
#include "core/format.h"
#include "host/host.h"
#include "protocol/firmware.h"

namespace vexlon::cli {

void StartUpgrades(Host& host, Pump& pump) {
    pump.CatchSecondSignal(true);
    for (int c = 1; c <= host.ch.ChannelCount; ++c) {
        if (pump.Interrupted()) return;
        if (host.ch[c].Connected && !host.ch[c].Busy) {
            // Any received length left on the channel is dropped before its upgrade begins.
            host.ch[c].RxLength = 0;
            StartFirmwareUpgrade(host, c);
        }
    }
}

void FinishUpgrades(Host& host, Pump& pump, const std::vector<int>& channels,
                    const std::function<bool()>& ended) {
    int running = 0;
    for (int c : channels)
        running += host.ch[c].Busy ? 1 : 0;
    // Without a signal, or with no unit still busy, there is no message and no further wait.
    if (pump.Interrupted() && running > 0) {
        host.log.AddInfoLine(
            running == 1
                ? std::string("Waiting for 1 unit to finish its firmware upgrade")
                : Format("Waiting for %d units to finish their firmware upgrade", running));
        pump.UntilSecondSignal(ended);
        // A channel still Busy here did not reach its end request before the second signal.
        for (int c : channels) {
            if (host.ch[c].Busy)
                host.log.AddInfoLine(Format("Unit %d may need its firmware upgrade again", c));
        }
    }
    // Runs on every path, ending the catching that StartUpgrades began.
    pump.CatchSecondSignal(false);
}

}  // namespace vexlon::cli
