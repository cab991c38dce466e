// The window's claim on the units: their station lock, taken at the first show, or at the
// first search after the program that had them has ended, and kept while the window's program
// runs. While another program has them, the search is refused with a box that names it.
#pragma once

#include <memory>

#include "app/station_lock.h"

namespace vexlon {
struct Host;
class QtSerialDevices;
}  // namespace vexlon

namespace vexlon::gui {

// Sets host.claimUnits; the claim must outlive the host's searches.
std::unique_ptr<UnitsClaim> ClaimUnitsForWindow(Host& host, QtSerialDevices& devices);

}  // namespace vexlon::gui
