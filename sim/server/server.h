// The server's loop, in one thread: waits on the units' ports (pseudo-terminals polled on POSIX
// systems, COM ports' overlapped reads and writes on Windows) and on the stop signal, and wakes
// when a paced byte, a unit's timer or a timed fault is due.
#pragma once

#include <memory>
#include <vector>

#include "served_unit.h"
#include "stop_signal.h"

namespace vexlon::sim {

// Runs until a stop is asked for through stop. Returns false when waiting fails.
bool Serve(std::vector<std::unique_ptr<ServedUnit>>& units, StopWatch stop);

}  // namespace vexlon::sim
