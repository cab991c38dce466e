// The stop requests (Ctrl+C; SIGINT and SIGTERM on POSIX systems, Ctrl+Break and the console
// closing on Windows) as something the server's wait watches, so its loop ends cleanly on them.
#pragma once

namespace vexlon::sim {

#ifdef _WIN32
using StopWatch = void*;  // an event, signalled on a stop request
#else
using StopWatch = int;  // a descriptor that becomes readable on a stop request
#endif

// Installs the handlers; false when they could not be.
bool InstallStopSignals(StopWatch& watch);

}  // namespace vexlon::sim
