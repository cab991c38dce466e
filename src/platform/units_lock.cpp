/*
 * Names the lock file for a set of units from a key. With a device table, the key is the table's
 * resolved path; otherwise it is the sorted names of listed ports whose device name starts with
 * kDevicePrefix. The key is hashed to sixteen hex digits inside StationLockFolder, so programs
 * with equal keys share one lock file.
 */
#include "platform/units_lock.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtGlobal>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "channel/transport.h"
#include "platform/qt_serial_devices.h"

namespace vexlon {

namespace {

// A 64-bit hash that xors in each byte and then multiplies. It is printed as sixteen zero-padded
// lowercase hex digits, and text holds those plus the terminator.
std::string KeyHash(const std::string& key) {
    std::uint64_t h = 14695981039346656037ULL;
    for (const char c : key) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ULL;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

}  // namespace

QString StationLockFolder() {
#ifdef Q_OS_LINUX
    // Read here rather than through QStandardPaths, which warns on standard error when the
    // variable is not set, and a line's scripts read that.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) return runtime;
#else
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty() && QDir().mkpath(runtime)) return runtime;
#endif
    return QDir::tempPath();
}

std::string UnitsLockPath(QtSerialDevices& devices) {
    std::string key;
    if (!devices.TablePath().empty()) {
        const QFileInfo table(QString::fromStdString(devices.TablePath()));
        // canonicalFilePath is empty for a file that does not exist, so the absolute path keeps
        // such a table's key stable.
        const QString canonical = table.canonicalFilePath();
        key = "table " + (canonical.isEmpty() ? table.absoluteFilePath() : canonical).toStdString();
    } else {
        std::vector<std::string> ports;
        for (const SerialDevice& d : devices.List())
            if (d.deviceName.rfind(kDevicePrefix, 0) == 0) ports.push_back(d.portName);
        if (ports.empty()) return {};
        // Sorted so that the key does not depend on the order in which the system lists ports.
        std::sort(ports.begin(), ports.end());
        key = "ports";
        for (const std::string& p : ports)
            key += " " + p;
    }
    return QDir(StationLockFolder())
        .filePath(QString::fromStdString("vexlon-units-" + KeyHash(key) + ".lock"))
        .toStdString();
}

}  // namespace vexlon
