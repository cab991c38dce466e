#include "sim_process.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include "event_pump.h"
#include "link/serial_table.h"

namespace vexlon::test {

SimProcess::SimProcess(const QStringList& options) {
    tablePath_ = dir_.filePath("units.table").toStdString();
    process_.start(
        VEXLON_SIM_PATH,
        QStringList{"--no-pace", "--table", QString::fromStdString(tablePath_)} + options);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kDeadlineMs && process_.state() != QProcess::NotRunning) {
        if (QFile::exists(QString::fromStdString(tablePath_))) {
            ready_ = true;
            return;
        }
        QThread::msleep(5);
    }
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
        if (!process_.waitForFinished(kDeadlineMs)) {
            process_.kill();
            process_.waitForFinished(kDeadlineMs);
            return -1;
        }
    }
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

std::string SimProcess::Output() {
    output_ += process_.readAllStandardOutput().toStdString();
    return output_;
}

}  // namespace vexlon::test
