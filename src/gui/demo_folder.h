// The folder a demonstration runs in. It holds the firmware file made for the simulated
// units, so the window opens without the missing-firmware box and the upgrade can be tried;
// its logs and log settings stay there from one demonstration to the next.
#pragma once

#include <QString>
#include <string>
#include <vector>

namespace vexlon::gui {

// A folder of the user's application data.
QString DefaultDemoFolder();

// Creates the folder, has vexlon-sim write the firmware file into it and makes it the current
// folder. Arguments naming files are taken relative to the folder the program was started in,
// so they are made absolute first. False, with the reason, when any step fails; the current
// folder is then unchanged.
bool EnterDemoFolder(const QString& folder, std::vector<std::string>& args, QString& error);

}  // namespace vexlon::gui
