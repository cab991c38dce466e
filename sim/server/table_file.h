// The serial device table the host reads to find the simulated units: one
// "\Device\VCP<n>=<port>" line per unit (a pseudo-terminal, or the host's COM port on Windows),
// written whole (to a temporary file that is then renamed) so a reader never sees half of it, and
// removed when the server stops.
#pragma once

#include <string>
#include <vector>

#include "core/serial.h"

namespace vexlon::sim {

class TableFile {
  public:
    TableFile() = default;
    TableFile(const TableFile&) = delete;
    TableFile& operator=(const TableFile&) = delete;
    ~TableFile() { Remove(); }

    // Writes the table to path, or, when path is empty, into a fresh temporary folder.
    bool Write(const std::string& path, const std::vector<SerialDevice>& devices,
               std::string& error);
    const std::string& Path() const { return path_; }
    void Remove();

  private:
    std::string path_;
    std::string ownFolder_;  // the temporary folder this server made, if any
};

}  // namespace vexlon::sim
