// The programmer units of a command-line run: the device search, the ports on which no unit
// answered, and the number of units the line expects. A unit that is dead or unplugged must
// not pass unnoticed while the others program.
#pragma once

#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/cli_report.h"

namespace vexlon {
struct Host;
class UnitsClaim;
namespace platform {
class SignalWake;
}
}  // namespace vexlon

namespace vexlon::cli {

class Pump;

// Whether the command drives the units, and so must hold their station lock first. Listing
// the ports does too: its test-opens could take a port from under the program that has them.
bool NeedsUnits(const CliOptions& options);
// The station lock of the units the options name, taken before any of their ports is
// touched: empty once it is this run's, else the refusal, after waiting up to --wait-units
// seconds (a signal ends the wait). The claim keeps the lock until the run ends.
std::string ClaimUnits(UnitsClaim& claim, const CliOptions& options,
                       platform::SignalWake& interruption);

// Searches the units and waits until every opened one has identified itself, or the time is
// up. Returns the ports the search tried on which no unit answered, in channel order.
std::vector<std::string> FindUnits(Host& host, Pump& pump, int waitMs);
// Names the ports that did not answer in an information line and puts what was found into the
// report. kExitOk, or kExitNoDevice with the reason in error when no unit answered or fewer
// than --expect-units did.
int CheckUnits(Host& host, const CliOptions& options, const std::vector<std::string>& unanswered,
               RunReport& report, std::string& error);

}  // namespace vexlon::cli
