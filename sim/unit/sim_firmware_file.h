// The firmware file made for the simulated units, as their maker would ship it: the host reads
// it like any firmware file, so the firmware upgrade can be tried on simulated units.
#pragma once

#include <cstdint>
#include <vector>

namespace vexlon::sim {

// The firmware itself: 24-bit words, each in four bytes with the fourth zero, because an
// upgrade carries three bytes of every four. It fills whole upgrade blocks.
std::vector<std::uint8_t> SimFirmwareBody();

// The whole file: masked marker, header words under their key, key bytes, scrambled body,
// trailer and file sum.
std::vector<std::uint8_t> SimFirmwareFile();

}  // namespace vexlon::sim
