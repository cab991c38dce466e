/*
 * Holds a serial port in a second copy of this test program. PortHolder starts that copy with
 * --hold-port and reads its first line, HoldPort is the child's side, and closing the child's
 * standard input is what lets the port go in Release.
 */
#include "port_holder.h"

#include <QCoreApplication>
#include <QSerialPort>
#include <cstdio>

namespace vexlon::test {

PortHolder::PortHolder(const std::string& portPath) {
    child_.start(QCoreApplication::applicationFilePath(),
                 {"--hold-port", QString::fromStdString(portPath)});
    if (!child_.waitForStarted(5000)) return;
    // Waits up to 5 s for each read until a whole line has come; only the line held counts as
    // holding.
    while (!child_.canReadLine() && child_.waitForReadyRead(5000)) {
    }
    holding_ = child_.readLine().trimmed() == "held";
}

void PortHolder::Release() {
    if (child_.state() == QProcess::NotRunning) return;
    child_.closeWriteChannel();
    if (!child_.waitForFinished(5000)) {
        child_.kill();
        child_.waitForFinished(5000);
    }
    holding_ = false;
}

int HoldPort(const char* portPath) {
    QSerialPort port;
    port.setPortName(QString::fromLocal8Bit(portPath));
    if (!port.open(QIODevice::ReadWrite)) {
        std::printf("failed: %s\n", port.errorString().toLocal8Bit().constData());
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
}

}  // namespace vexlon::test
