#include "platform/qt_serial_devices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPort>
#include <QtGlobal>

#include "core/serial_table.h"
#include "platform/socket_id.h"

#ifdef Q_OS_WIN
#include <utility>

#include "platform/windows/serial_map.h"
#else
#include <unistd.h>

#include <cerrno>
#endif

namespace vexlon {

namespace {

constexpr qint64 kMaxTableBytes = 1 << 20;

#ifndef Q_OS_WIN

// The trailing number of a tty name: 3 for ttyUSB3.
QString TrailingNumber(const QString& name) {
    qsizetype start = name.size();
    while (start > 0 && name[start - 1].isDigit())
        --start;
    return name.mid(start);
}

// The ttys that belong to a device with a driver; ports of the FTDI driver are named as the
// Windows driver names them ("\Device\VCP" + number), every other port "\Device\" + tty name.
std::vector<SerialDevice> TtyClassDevices(const QString& folder, const QString& byPath) {
    std::vector<SerialDevice> devices;
    if (folder.isEmpty()) return devices;
    const QStringList names =
        QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QString& name : names) {
        const QFileInfo driver(folder + "/" + name + "/device/driver");
        if (!driver.exists()) continue;
        const QString driverName = QFileInfo(driver.canonicalFilePath()).fileName();
        const QString device = driverName == QLatin1String("ftdi_sio")
                                   ? "\\Device\\VCP" + TrailingNumber(name)
                                   : "\\Device\\" + name;
        const SocketFolders where{folder.toStdString(), byPath.toStdString()};
        devices.push_back({device.toStdString(), ("/dev/" + name).toStdString(),
                           SocketOfTty(where, name.toStdString())});
    }
    return devices;
}

#endif

}  // namespace

QtSerialDevices::QtSerialDevices()
    : tablePath_(qEnvironmentVariable("VEXLON_SERIAL_TABLE").toStdString()) {}

std::vector<SerialDevice> QtSerialDevices::SystemDevices() const {
#ifdef Q_OS_WIN
    SerialMap map = ReadSerialMap();
    for (const std::string& e : map.errors)
        TableError(e);
    return std::move(map.devices);
#else
    return TtyClassDevices(ttyClass_, byPath_);
#endif
}

void QtSerialDevices::TableError(const std::string& text) const {
    if (onTableError) onTableError(text);
}

void QtSerialDevices::AppendTable(std::vector<SerialDevice>& devices) const {
    if (tablePath_.empty()) return;
    const QString path = QString::fromStdString(tablePath_);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        TableError("serial device table " + tablePath_ + ": " + file.errorString().toStdString());
        return;
    }
    if (file.size() > kMaxTableBytes) {
        TableError("serial device table " + tablePath_ + ": larger than 1 MB, not read");
        return;
    }
    const QByteArray text = file.readAll();
    const SerialTable table = ParseSerialTable(std::string_view(text.constData(), text.size()));
    for (const SerialTableError& e : table.errors)
        TableError(e.Text());
    devices.insert(devices.end(), table.devices.begin(), table.devices.end());
}

std::vector<SerialDevice> QtSerialDevices::List() {
    std::vector<SerialDevice> devices = SystemDevices();
    AppendTable(devices);
    return devices;
}

// QSerialPort opens exclusively: on Windows without sharing, on Unix with the device lock file
// and TIOCEXCL. The lock file also keeps out the super-user, whom TIOCEXCL does not stop.
bool QtSerialDevices::TestOpen(const std::string& portName) {
    QSerialPort port;
    port.setPortName(QString::fromStdString(portName));
    if (!port.open(QIODevice::ReadWrite)) return false;
    port.close();
    return true;
}

// QSerialPort reports a port held by another program as a permission error too; the device
// node's own access rights tell the two apart.
PortAccess QtSerialDevices::Probe(const std::string& portName) {
    QSerialPort port;
    port.setPortName(QString::fromStdString(portName));
    if (port.open(QIODevice::ReadWrite)) {
        port.close();
        return PortAccess::Usable;
    }
#ifndef Q_OS_WIN
    if (::access(portName.c_str(), R_OK | W_OK) != 0 && errno == EACCES)
        return PortAccess::NoPermission;
#endif
    // Windows refuses a port another program has open as access denied.
    return port.error() == QSerialPort::PermissionError ? PortAccess::InUse : PortAccess::Refused;
}

}  // namespace vexlon
