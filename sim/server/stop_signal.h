// SIGINT and SIGTERM as a readable descriptor, so the server's poll loop ends cleanly on them.
#pragma once

namespace vexlon::sim {

// Installs the handlers; returns the descriptor that becomes readable on a stop signal, or -1.
int InstallStopSignals();

}  // namespace vexlon::sim
