// The serial device table: a text file of "<device name>=<port path>" lines that stands in for
// the operating system's map of serial devices where there is none (the simulator writes one
// for its pseudo-terminals). Blank lines and lines starting with '#' or ';' are comments.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/serial.h"

namespace vexlon {

struct SerialTableError {
    std::size_t line = 0;  // 1-based
    std::string message;

    // "serial device table line 3: ..." for the log.
    std::string Text() const;
};

struct SerialTable {
    std::vector<SerialDevice> devices;     // in the order of the lines
    std::vector<SerialTableError> errors;  // one per malformed line; the line is skipped
};

// Reads the table from its text. Names and paths are trimmed of surrounding blanks; CR LF and
// LF line ends are both accepted.
SerialTable ParseSerialTable(std::string_view text);

// One line of the table as a writer puts it, without the line end.
std::string SerialTableLine(const SerialDevice& device);

}  // namespace vexlon
