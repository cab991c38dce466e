// Channels held after repeated failures, across runs of vexlon-cli: a line script calls the
// tool once per cycle, so the records journal, not the process, remembers the failures in a
// row and the operator's releases.
#pragma once

#include "cli/cli_options.h"
#include "cli/cli_report.h"

namespace vexlon {
struct Host;
}

namespace vexlon::cli {

// With --hold-after: holding on, and each found channel's failures in a row since its last
// good part or release taken from the journal (after the device search, which releases all).
void StartHolding(Host& host, const CliOptions& options);
// The channels the command passed over because they are held, added to the report.
void ReportHeld(Host& host, const CliOptions& options, RunReport& report);
// `release N`: writes the release of channel N into the journal.
int RunRelease(Host& host, const CliOptions& options);

}  // namespace vexlon::cli
