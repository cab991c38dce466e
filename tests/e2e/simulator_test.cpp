// vexlon-sim as a program: its serial device table, its clean stop and its usage errors.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include "sim_process.h"

namespace vexlon::test {
namespace {

// Starts two units, then checks that the device names follow unit order from VCP0, that the second
// unit's terminal exists as a file, and that stopping exits 0 and deletes the serial device table.
TEST(Simulator, WritesItsTableAndRemovesItWhenStopped) {
    SimProcess sim({"--units", "2"});
    ASSERT_TRUE(sim.Ready());
    const std::vector<SerialDevice> units = sim.Units();
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0].deviceName, "\\Device\\VCP0");
    EXPECT_EQ(units[1].deviceName, "\\Device\\VCP1");
    EXPECT_TRUE(QFile::exists(QString::fromStdString(units[1].portName)));
    EXPECT_EQ(sim.Stop(), 0);
    // The path is taken after Stop, so this checks that the clean stop removed the table and did
    // not merely leave it unread.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(sim.SimTablePath())));
    EXPECT_NE(sim.Output().find("serial device table " + sim.SimTablePath()), std::string::npos);
}

// Each case must make vexlon-sim exit with code 2 and write its message to standard error;
// messages are matched as substrings, so a prefix such as "--chip-state must be" is enough.
TEST(Simulator, RejectsUnsoundOptions) {
    const struct {
        QStringList args;
        const char* message;
    } cases[] = {
        {{"--units", "9"}, "--units must be 1 to 8"},
        {{"--units", "2", "--fault", "3:no-reply"}, "names unit 3 but only 2 are served"},
        {{"--fault", "1:status@erase"}, "status wants a number"},
        {{"--fault", "1:no-reply@nowhere"}, "unknown request 'nowhere'"},
        {{"--fault", "1:hangup-at-step:0"}, "hangup-at-step wants a step number"},
        {{"--fault", "1:melt"}, "unknown kind 'melt'"},
        {{"--chip-state", "warm"}, "--chip-state must be"},
        {{"--latency-timer", "256"}, "--latency-timer wants milliseconds, 0 to 255"},
        {{"--latency-timer", "-1"}, "--latency-timer wants milliseconds, 0 to 255"},
        {{"--bogus"}, "unknown or incomplete option '--bogus'"},
        // Virtual COM-port pairs are the Windows build's; here every unit has a terminal.
        {{"--com-pair", "COM10:COM11"}, "--com-pair is for Windows"},
    };
    for (const auto& c : cases) {
        QProcess p;
        p.start(VEXLON_SIM_PATH, c.args);
        // A case that hangs past 5 s stops the whole test here, so the later cases are not run.
        ASSERT_TRUE(p.waitForFinished(5000));
        EXPECT_EQ(p.exitCode(), 2) << c.message;
        EXPECT_NE(p.readAllStandardError().toStdString().find(c.message), std::string::npos)
            << c.message;
    }
}

}  // namespace
}  // namespace vexlon::test
