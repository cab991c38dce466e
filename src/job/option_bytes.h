// The option bytes of the job: the editor opened over the part's option area, and the dump of
// the area in the information log.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace vexlon {

struct Host;

// "Set Option Byte": while a part is chosen, the editor modally, then its two dump lines.
void ButtonOptClick(Host& host);
void WriteOptionDump(Host& host);
// The editor's work without showing it: the rows (0 .. 3) set to their values, closed with OK,
// and the two dump lines. Nothing while no part is chosen.
void SetWriteProtection(Host& host, const std::vector<std::pair<int, std::uint8_t>>& rows);

}  // namespace vexlon
