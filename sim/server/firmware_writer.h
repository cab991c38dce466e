// vexlon-sim --write-firmware: puts the firmware file of the simulated units on disk.
#pragma once

#include <string>

namespace vexlon::sim {

// Writes the whole file or says why it could not.
bool WriteSimFirmware(const std::string& path, std::string& error);

}  // namespace vexlon::sim
