// Texts from outside (project files, units, device tables, paths) shown on one line: a CR or LF
// inside one would start a line of its own in the logs, which a reader takes for the program's.
#pragma once

#include <string>
#include <string_view>

namespace vexlon {

// The text with every byte below 0x20 written out: \r, \n and \t by name, the others as \xNN.
// Other bytes, backslashes included, stay as they are, so that Windows paths and device names
// read as always.
std::string EscapeControlBytes(std::string_view text);

}  // namespace vexlon
