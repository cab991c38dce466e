// The commands of a command-line run once the job is set up: listing the ports, starting a
// command on every idle connected unit and waiting for its end, and off-line programming.
#pragma once

#include <string>

#include "cli/cli_dialogs.h"
#include "cli/cli_options.h"
#include "cli/cli_report.h"

namespace vexlon {
struct Host;
class SerialDevices;
}  // namespace vexlon

namespace vexlon::cli {

class Pump;
class RunOutput;

// "SIGINT", "SIGTERM", "SIGHUP" or "signal N".
std::string SignalName(int signal);
int ConnectedCount(const Host& host);
// Prints the usable ports and their device names; kExitNoDevice when there is none.
int ListPorts(Host& host, SerialDevices& devices, RunOutput& output);
// Starts the command and waits for the end of every channel it started; channels still running
// when a signal ends the wait are reported as interrupted.
void RunChannelCommand(Host& host, Pump& pump, SerialDevices& devices, const CliOptions& o,
                       RunReport& report);
// Off-line programming for the listening time, counting the run reports.
void RunOffline(Host& host, Pump& pump, const CliOptions& o, RunReport& report);

}  // namespace vexlon::cli
