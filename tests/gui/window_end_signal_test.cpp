// The window program ended by the desktop, as a process of its own with its demonstration units:
// a shut-down's SIGTERM or a logout's SIGHUP closes it as Exit does (the ports closed, then the
// run log written, then the records closed), and the program ends normally; its simulator ends
// with it, even when the window is killed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <string>
#include <vector>

#include "wait_for.h"

namespace vexlon::test {
namespace {

constexpr int kDeadlineMs = 30000;

// What /proc tells of a process: its name, state and parent; state 0 when it is gone.
struct ProcessStat {
    std::string name;
    char state = 0;
    pid_t parent = 0;
};

ProcessStat StatOf(pid_t pid) {
    QFile file(QString("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const std::string line = file.readAll().toStdString();
    // "pid (name) state parent ...", where the name may hold blanks and parentheses.
    const std::size_t open = line.find('(');
    const std::size_t close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 >= line.size())
        return {};
    ProcessStat s;
    s.name = line.substr(open + 1, close - open - 1);
    s.state = line[close + 2];
    s.parent = static_cast<pid_t>(std::stol(line.substr(close + 4)));
    return s;
}

std::vector<pid_t> ChildrenNamed(pid_t parent, const std::string& name) {
    std::vector<pid_t> found;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const auto pid = static_cast<pid_t>(entry.toInt(&number));
        if (!number) continue;
        const ProcessStat s = StatOf(pid);
        if (s.parent == parent && s.name == name && s.state != 'Z') found.push_back(pid);
    }
    return found;
}

// Gone, or a zombie whose parent has not collected it: either way it runs no more.
bool Ended(pid_t pid) {
    const char state = StatOf(pid).state;
    return state == 0 || state == 'Z';
}

int OpenTerminals(pid_t pid) {
    int n = 0;
    const QDir fds(QString("/proc/%1/fd").arg(pid));
    for (const QString& fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot))
        n += QFile::symLinkTarget(fds.filePath(fd)).startsWith("/dev/pts/");
    return n;
}

struct EndCase {
    const char* name;
    int signal;
    bool closesAsOnExit;  // false: killed, no step of its own
};

class WindowEnded : public ::testing::TestWithParam<EndCase> {};

TEST_P(WindowEnded, ClosesAsOnExitAndTakesItsSimulatorAlong) {
    const EndCase c = GetParam();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.remove("VEXLON_SERIAL_TABLE");
    QProcess window;
    window.setProcessEnvironment(env);
    window.setWorkingDirectory(home.path());
    window.start(VEXLON_WINDOW_PATH, {"--demo"});
    ASSERT_TRUE(window.waitForStarted(kDeadlineMs));
    const auto pid = static_cast<pid_t>(window.processId());

    // The device search has opened the ports of the eight units.
    ASSERT_TRUE(WaitFor([pid] { return OpenTerminals(pid) == 8; }, kDeadlineMs))
        << window.readAllStandardError().toStdString();
    const std::vector<pid_t> simulators = ChildrenNamed(pid, "vexlon-sim");
    ASSERT_EQ(simulators.size(), 1u);
    const pid_t simulator = simulators[0];

    ASSERT_EQ(::kill(pid, c.signal), 0);
    ASSERT_TRUE(window.waitForFinished(kDeadlineMs));
    EXPECT_TRUE(WaitFor([simulator] { return Ended(simulator); }, kDeadlineMs));
    if (!Ended(simulator)) ::kill(simulator, SIGKILL);
    if (!c.closesAsOnExit) {
        EXPECT_EQ(window.exitStatus(), QProcess::CrashExit);
        return;
    }
    EXPECT_EQ(window.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(window.exitCode(), 0) << window.readAllStandardError().toStdString();
    const QDir demo(home.filePath("data/Vexlon200RNQ/demo"));
    // The run log of the session, which Exit writes once the ports are closed.
    const QStringList logs = QDir(demo.filePath("RNQxLogS")).entryList(QDir::Files);
    ASSERT_EQ(logs.size(), 1) << logs.join(' ').toStdString();
    QFile log(demo.filePath("RNQxLogS/" + logs[0]));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("查找设备8")) << logs[0].toStdString();
}

INSTANTIATE_TEST_SUITE_P(Signals, WindowEnded,
                         ::testing::Values(EndCase{"ShutDown", SIGTERM, true},
                                           EndCase{"Logout", SIGHUP, true},
                                           EndCase{"Killed", SIGKILL, false}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace vexlon::test
