// The server's loop: polls the units' pseudo-terminals and the stop signal, and wakes when a
// paced byte, a unit's timer or a timed fault is due.
#pragma once

#include <memory>
#include <vector>

#include "served_unit.h"

namespace vexlon::sim {

// Runs until a byte arrives on stopFd. Returns false when polling fails.
bool Serve(std::vector<std::unique_ptr<ServedUnit>>& units, int stopFd);

}  // namespace vexlon::sim
