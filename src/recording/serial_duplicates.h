// Serial-number start values downloaded at two stations are told to the operator, never passed
// over: a line each in the information log and one box.
#pragma once

#include <cstdint>
#include <vector>

#include "core/serial_duplicate.h"

namespace vexlon {

struct Host;

// Tells the duplicates found (nothing when there are none).
void ReportSerialDuplicates(Host& host, const std::vector<SerialDuplicate>& found);
// Tells that start values downloaded here could not be checked against other stations in time
// (nothing when there are none): a line each and one box.
void ReportUncheckedSerials(Host& host, const std::vector<std::uint32_t>& starts);

}  // namespace vexlon
