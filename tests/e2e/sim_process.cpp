/*
 * Runs vexlon-sim as a child process and gives the host a table of its own. The constructor starts
 * the simulator and polls for the table the simulator writes. LinkPortsInUnitOrder then replaces
 * each port with a link named unit1, unit2 and so on in the temporary folder, and writes the
 * host's table. Units reads that table back. Stop ends the process, and the destructor calls it
 * too.
 */
#include "sim_process.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include "core/serial_table.h"
#include "event_pump.h"

namespace vexlon::test {

SimProcess::SimProcess(const QStringList& options) {
    simTablePath_ = dir_.filePath("sim.table").toStdString();
    tablePath_ = dir_.filePath("units.table").toStdString();
    process_.start(
        VEXLON_SIM_PATH,
        QStringList{"--no-pace", "--table", QString::fromStdString(simTablePath_)} + options);
    QElapsedTimer clock;
    clock.start();
    // Polls every 5 ms for up to kDeadlineMs; if the simulator exits or the deadline passes first,
    // ready_ stays false.
    while (clock.elapsed() < kDeadlineMs && process_.state() != QProcess::NotRunning) {
        if (QFile::exists(QString::fromStdString(simTablePath_))) {
            ready_ = LinkPortsInUnitOrder();
            return;
        }
        QThread::msleep(5);
    }
}

bool SimProcess::LinkPortsInUnitOrder() {
    QFile simTable(QString::fromStdString(simTablePath_));
    if (!simTable.open(QIODevice::ReadOnly)) return false;
    const QByteArray text = simTable.readAll();
    std::string table;
    int unit = 0;
    for (SerialDevice d :
         ParseSerialTable(std::string_view(text.constData(), text.size())).devices) {
        // The pre-increment numbers the links from 1, so the table's first entry becomes unit1.
        const QString link = dir_.filePath("unit" + QString::number(++unit));
        // A single failed link abandons the host's table, and Ready() then reports false.
        if (!QFile::link(QString::fromStdString(d.portName), link)) return false;
        d.portName = link.toStdString();
        table += SerialTableLine(d) + "\n";
    }
    // Tests that run the host as another user reach the links through this folder.
    QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                           QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                           QFile::ExeOther);
    QFile out(QString::fromStdString(tablePath_));
    // True only when the file opened and every byte of the table was written.
    return out.open(QIODevice::WriteOnly) &&
           out.write(table.data(), static_cast<qint64>(table.size())) ==
               static_cast<qint64>(table.size());
}

std::vector<SerialDevice> SimProcess::Units() const {
    QFile file(QString::fromStdString(tablePath_));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray text = file.readAll();
    return ParseSerialTable(std::string_view(text.constData(), text.size())).devices;
}

int SimProcess::Stop() {
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        // SIGTERM comes first; a process still running after the deadline is killed and reported
        // as -1.
        if (!process_.waitForFinished(kDeadlineMs)) {
            process_.kill();
            process_.waitForFinished(kDeadlineMs);
            return -1;
        }
    }
    // A crash gives -1 rather than the process's exit code.
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

std::string SimProcess::Output() {
    // Each read drains what the process has written so far, so the output is kept across calls.
    output_ += process_.readAllStandardOutput().toStdString();
    return output_;
}

}  // namespace vexlon::test
