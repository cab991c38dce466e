// Run reports: what a programmer unit tells of its own (off-line) runs, counted and logged.
#pragma once

#include <cstdint>

namespace vexlon {

struct Host;

inline constexpr std::uint8_t kRunReportCode = 0xFD;
inline constexpr std::uint32_t kResultsPerResultLog = 2000;

// Handles the 8-byte run report in the channel's packet buffer.
void HandleRunReport(Host& host, int ch);
// Writes the whole information log as a new stamped result log in the start directory.
// Returns false after telling the operator why it could not.
bool SaveResultLog(Host& host);

}  // namespace vexlon
