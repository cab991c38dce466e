// A port the user may not open is named, not silently missing: vexlon-cli run as a user without
// the rights to one unit's terminal lists the other unit and names the forbidden port.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include "cli_fixture.h"

namespace vexlon::test {
namespace {

constexpr uid_t kNobody = 65534;

TEST_F(Cli, PortsWithoutPermissionAreNamed) {
    StartSim({"--units", "2"});
    const std::vector<SerialDevice> units = sim->Units();
    ASSERT_EQ(units.size(), 2u);
    // As the super-user, whom file modes do not stop, the tool runs as "nobody"; otherwise the
    // terminal's mode alone takes the right away.
    const bool root = ::geteuid() == 0;
    ASSERT_EQ(::chmod(units[0].portName.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(units[1].portName.c_str(), root ? 0600 : 0000), 0);
    ASSERT_EQ(::chmod(dir.path().toLocal8Bit().constData(), 0777), 0);
    ASSERT_TRUE(QFile::copy(QString::fromStdString(sim->TablePath()), File("units.table")));

    // "nobody" may not reach the tool where it was built (a checkout in root's home): it runs
    // a copy in the scratch folder.
    QString tool = VEXLON_CLI_PATH;
    if (root) {
        tool = File("vexlon-cli");
        ASSERT_TRUE(QFile::copy(VEXLON_CLI_PATH, tool));
        ASSERT_EQ(::chmod(tool.toLocal8Bit().constData(), 0755), 0);
    }
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("VEXLON_SERIAL_TABLE");
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir.path());
    if (root) {
        p.setChildProcessModifier([] {
            if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(120);
        });
    }
    p.start(tool, {"ports", "--serial-table", "units.table"});
    ASSERT_TRUE(p.waitForFinished(20000)) << p.errorString().toStdString();
    const std::string out = p.readAllStandardOutput().toStdString();
    ASSERT_NE(p.exitCode(), 120) << "could not run as nobody";
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_TRUE(Has(out, units[0].portName + "\t" + units[0].deviceName)) << out;
    EXPECT_TRUE(Has(out, "Port " + units[1].portName + " (" + units[1].deviceName +
                             ") cannot be opened: no permission to use it"))
        << out;
    EXPECT_FALSE(Has(out, units[1].portName + "\t")) << out;
    EXPECT_FALSE(Has(out, "Port " + units[0].portName + " (")) << out;
}

}  // namespace
}  // namespace vexlon::test
