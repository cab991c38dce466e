// Time-stamped file names of the run and result logs.
#pragma once

#include <string>

#include "core/clock.h"

namespace vexlon {

// prefix + short date + "_" + long time, with every "-", "/" and ":" of date and time made "_",
// and so is every other character that a Windows file name cannot hold (\ * ? " < > |).
std::string MakeStampedName(Clock& clock, const std::string& prefix);

}  // namespace vexlon
