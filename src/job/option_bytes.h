// The option bytes of the job: the editor opened over the part's option area, and the dump of
// the area in the information log.
#pragma once

namespace vexlon {

struct Host;

// "Set Option Byte": while a part is chosen, the editor modally, then its two dump lines.
void ButtonOptClick(Host& host);
void WriteOptionDump(Host& host);

}  // namespace vexlon
