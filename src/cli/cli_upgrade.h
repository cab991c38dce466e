// The firmware upgrade of a command-line run. A unit whose firmware is cut off midway may not
// start again, so a signal begins no further upgrade and lets every one that has begun run to
// its end request, within the usual time-outs; only a second signal stops them, and names the
// units that may need their upgrade again.
#pragma once

#include <functional>
#include <vector>

namespace vexlon {
struct Host;
}

namespace vexlon::cli {

class Pump;

// Starts the upgrade on every connected idle unit, in channel order, until a signal arrives.
// From here on a second signal is caught, until FinishUpgrades().
void StartUpgrades(Host& host, Pump& pump);
// After the wait for the upgrades on channels has ended: when a signal ended it, waits until
// ended() or a second signal.
void FinishUpgrades(Host& host, Pump& pump, const std::vector<int>& channels,
                    const std::function<bool()>& ended);

}  // namespace vexlon::cli
