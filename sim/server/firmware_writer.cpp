/*
 * Writes the bytes from SimFirmwareFile to the path, replacing any existing file, and reports one
 * error if the open, the write or the close fails.
 */
#include "firmware_writer.h"

#include <fstream>

#include "unit/sim_firmware_file.h"

namespace vexlon::sim {

bool WriteSimFirmware(const std::string& path, std::string& error) {
    const std::vector<std::uint8_t> file = SimFirmwareFile();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out)
        out.write(reinterpret_cast<const char*>(file.data()),
                  static_cast<std::streamsize>(file.size()));
    // Closing flushes the stream, so a failed open, write or flush all show as a failed stream in
    // the check below.
    out.close();
    if (!out) {
        error = "cannot write the firmware file " + path;
        return false;
    }
    return true;
}

}  // namespace vexlon::sim
