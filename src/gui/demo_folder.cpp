/*
 * Prepares the folder a demonstration runs in: the folder is created, the simulator writes the
 * firmware file into it, and it becomes the current folder. Each step that fails returns false
 * with the reason. Changing folder comes last, so no earlier failure moves the current folder.
 */
#include "gui/demo_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "gui/demo_units.h"
#include "protocol/firmware_marker.h"

namespace vexlon::gui {

QString DefaultDemoFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/demo";
}

bool EnterDemoFolder(const QString& folder, std::vector<std::string>& args, QString& error) {
    if (!QDir().mkpath(folder)) {
        error = "cannot create the demonstration folder " + folder;
        return false;
    }
    const QString simulator = FindSimulator();
    if (simulator.isEmpty()) {
        error = "vexlon-sim was not found next to the program or on the PATH";
        return false;
    }
    // Merged channels put anything the simulator prints on either stream into the error text.
    QProcess writer;
    writer.setProcessChannelMode(QProcess::MergedChannels);
    writer.start(simulator, {"--write-firmware", QDir(folder).filePath(kFirmwareFileName)});
    // Waits ten seconds at most; a process that never started also ends up here.
    if (!writer.waitForFinished(10000)) {
        error = "vexlon-sim did not write the firmware file: " + writer.errorString();
        return false;
    }
    if (writer.exitStatus() != QProcess::NormalExit || writer.exitCode() != 0) {
        error = "vexlon-sim could not write the firmware file: " +
                QString::fromLocal8Bit(writer.readAll()).trimmed();
        return false;
    }
    // This must come before setCurrent, because QFileInfo resolves a relative path against the
    // current folder, still the starting one here. For example, "job.prj" given in /home/u becomes
    // /home/u/job.prj.
    for (std::string& a : args)
        a = QFileInfo(QString::fromStdString(a)).absoluteFilePath().toStdString();
    if (!QDir::setCurrent(folder)) {
        error = "cannot enter the demonstration folder " + folder;
        return false;
    }
    return true;
}

}  // namespace vexlon::gui
