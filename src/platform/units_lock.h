// The station lock of the units a program is about to use, in the user's runtime folder: one
// lock per serial device table, so that two stations on one PC, each with a table of its own,
// do not keep each other out; without a table, one for the units' ports the system lists.
#pragma once

#include <QString>
#include <string>

namespace vexlon {

class QtSerialDevices;

// The folder of the lock files: XDG_RUNTIME_DIR on Linux, the system's runtime folder
// elsewhere, the temporary folder when there is none.
QString StationLockFolder();
// The lock file for the devices in use; empty when no port of a unit is listed at all, and
// there is nothing to keep another program from.
std::string UnitsLockPath(QtSerialDevices& devices);

}  // namespace vexlon
