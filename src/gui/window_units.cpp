/*
 * Creates a units claim whose lock path comes from the serial devices. It installs a host callback
 * that claims the units, logs any warning and returns the refusal text.
 */
#include "gui/window_units.h"

#include "host/host.h"
#include "platform/qt_serial_devices.h"
#include "platform/units_lock.h"

namespace vexlon::gui {

std::unique_ptr<UnitsClaim> ClaimUnitsForWindow(Host& host, QtSerialDevices& devices) {
    auto claim =
        std::make_unique<UnitsClaim>([&devices] { return UnitsLockPath(devices); }, "vexlon");
    host.claimUnits = [&host, units = claim.get()] {
        std::string refusal = units->Claim();
        if (!units->Warning().empty()) host.log.AddInfoLine("Warning: " + units->Warning());
        return refusal;
    };
    return claim;
}

}  // namespace vexlon::gui
