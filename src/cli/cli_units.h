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
}

namespace vexlon::cli {

class Pump;

// Searches the units and waits until every opened one has identified itself, or the time is
// up. Returns the ports the search tried on which no unit answered, in channel order.
std::vector<std::string> FindUnits(Host& host, Pump& pump, int waitMs);
// Names the ports that did not answer in an information line and puts what was found into the
// report. kExitOk, or kExitNoDevice with the reason in error when no unit answered or fewer
// than --expect-units did.
int CheckUnits(Host& host, const CliOptions& options, const std::vector<std::string>& unanswered,
               RunReport& report, std::string& error);

}  // namespace vexlon::cli
