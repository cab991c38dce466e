// The off-line start: every unit is restarted to run the downloaded job by itself; the host then
// only listens to its run reports.
#pragma once

namespace vexlon {

struct Host;

// Menu entry "Start Off-line Progrm".
void StartOfflineProgrm1Click(Host& host);

}  // namespace vexlon
