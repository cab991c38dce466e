/*
 * Finds the simulator and runs it as a child process that serves the simulated units. Start
 * launches it with a device table path inside the object's temporary folder and waits until that
 * file appears. The destructor stops a running simulator, and on Linux the child also asks for
 * SIGTERM when its parent dies.
 */
#include "gui/demo_units.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#endif

namespace vexlon::gui {

// The three places beside the program are tried in order, and the first executable one is returned
// with its canonical path. After that comes the PATH search, which returns an empty text when
// nothing is found.
QString FindSimulator() {
    const QString here = QCoreApplication::applicationDirPath();
    for (const QString& candidate :
         {here + "/vexlon-sim", here + "/../../sim/vexlon-sim", here + "/../sim/vexlon-sim"}) {
        if (QFileInfo(candidate).isExecutable()) return QFileInfo(candidate).canonicalFilePath();
    }
    return QStandardPaths::findExecutable("vexlon-sim");
}

// Asks the simulator to end, and kills it if it has not finished after two seconds.
DemoUnits::~DemoUnits() {
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(2000)) process_.kill();
    }
}

QString DemoUnits::Start(int units, QString& error, const QStringList& extraArguments) {
    const QString simulator = FindSimulator();
    if (simulator.isEmpty()) {
        error = "vexlon-sim was not found next to the program or on the PATH";
        return {};
    }
    const QString table = dir_.filePath("serial.table");
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
#ifdef Q_OS_LINUX
    // A window that is killed, or crashes, runs no destructor: the simulator is then told by
    // the system, and stops as on Ctrl+C. It may have died before the request took hold.
    const pid_t window = ::getpid();
    // This runs in the child between fork and exec. If the window died before prctl took hold, the
    // child already has another parent, and the getppid check makes it exit at once.
    process_.setChildProcessModifier([window] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != window) ::_exit(1);
    });
#endif
    process_.start(simulator, QStringList{"--units", QString::number(units), "--table", table} +
                                  extraArguments);
    if (!process_.waitForStarted(3000)) {
        error = "vexlon-sim did not start: " + process_.errorString();
        return {};
    }
    QElapsedTimer waited;
    waited.start();
    // The table appearing is taken as the sign that the simulator is ready. It is polled every 20
    // ms for up to 5 seconds, which blocks the calling thread.
    while (!QFileInfo::exists(table) && waited.elapsed() < 5000)
        QThread::msleep(20);
    if (!QFileInfo::exists(table)) {
        error = "vexlon-sim did not write its device table";
        return {};
    }
    return table;
}

}  // namespace vexlon::gui
