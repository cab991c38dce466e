// The serial devices present: on Windows the system's serial map in the registry; on Linux the
// ttys under /sys/class/tty that belong to a device, with FTDI ports named as the Windows
// driver names them. A serial device table file (the simulator writes one) adds its entries.
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "core/serial.h"

namespace vexlon {

class QtSerialDevices final : public SerialDevices {
  public:
    // The table path comes from the environment variable VEXLON_SERIAL_TABLE when it is set.
    QtSerialDevices();

    // A table path given on the command line replaces the environment's; empty: no table.
    void SetTablePath(const std::string& path) { tablePath_ = path; }
    const std::string& TablePath() const { return tablePath_; }
    // For tests: the folder that stands for /sys/class/tty; empty: list no system devices.
    void SetTtyClassFolder(const QString& folder) { ttyClass_ = folder; }
    // For tests: the folder that stands for udev's /dev/serial/by-path.
    void SetByPathFolder(const QString& folder) { byPath_ = folder; }

    // Problems with the table file (unreadable, malformed lines) or the registry's serial map;
    // the entries that are sound are listed all the same.
    std::function<void(const std::string&)> onTableError;

    std::vector<SerialDevice> List() override;
    bool TestOpen(const std::string& portName) override;
    PortAccess Probe(const std::string& portName) override;

  private:
    std::vector<SerialDevice> SystemDevices() const;
    void AppendTable(std::vector<SerialDevice>& devices) const;
    void TableError(const std::string& text) const;

    std::string tablePath_;
    QString ttyClass_ = QStringLiteral("/sys/class/tty");
    QString byPath_ = QStringLiteral("/dev/serial/by-path");
};

}  // namespace vexlon
