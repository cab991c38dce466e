// The Host every front end runs on: its hold and its records hear the channel events from the
// start, in the slots the events name, so no front end can leave them out.
#pragma once

#include <memory>

#include "host/host.h"

namespace vexlon {

std::unique_ptr<Host> MakeStation(const Platform& platform);

}  // namespace vexlon
