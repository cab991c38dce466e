// Two programs on one station's units: vexlon-cli holds their station lock while it runs, so a
// second run started beside it is refused at once (exit 3), naming the first, or waits for it
// with --wait-units; a lock whose program was killed keeps nobody out.
#include <signal.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <string>

#include "app/station_lock.h"
#include "cli_fixture.h"
#include "platform/qt_serial_devices.h"
#include "platform/units_lock.h"
#include "port_holder.h"

namespace vexlon::test {
namespace {

class StationLockCli : public Cli {
  protected:
    // Two units whose replies take a while, so that a run holds them long enough for a second
    // one to start beside it.
    void StartSlowUnits() {
        StartSim({"--units", "2", "--fault", "1:slow:800", "--fault", "2:slow:800"});
        image = WriteImage("image.hex");
        ASSERT_FALSE(image.isEmpty());
    }
    QStringList Download() const {
        return {"download", "--chip",    kPart,  "--file",         image,
                "--json",   "--wait-ms", "6000", "--serial-table", Table()};
    }
    QString Table() const { return QString::fromStdString(sim->TablePath()); }
    std::string LockPath() const {
        QtSerialDevices devices;
        devices.SetTablePath(sim->TablePath());
        return UnitsLockPath(devices);
    }
    // Waits until the run's search has begun: it holds the lock from before that.
    static bool Searching(QProcess& p) {
        QByteArray out;
        QElapsedTimer clock;
        clock.start();
        while (!out.contains("查找设备") && clock.elapsed() < 20000 && p.waitForReadyRead(200))
            out += p.readAllStandardOutput();
        return out.contains("查找设备");
    }
    static std::string InUseBy(qint64 pid, const std::string& command) {
        return "vexlon-cli: the units are in use by PID " + std::to_string(pid) + " (vexlon-cli " +
               command + ", since ";
    }

    QString image;
};

TEST_F(StationLockCli, OfTwoRunsStartedTogetherOneRunsTheOtherIsRefusedNamingIt) {
    StartSlowUnits();
    QProcess a;
    QProcess b;
    StartCli(a, Download(), dir.path());
    StartCli(b, Download(), dir.path());
    const qint64 pidA = a.processId();
    const qint64 pidB = b.processId();
    const CliRun ra = FinishCli(a);
    const CliRun rb = FinishCli(b);
    ASSERT_TRUE(ra.finished && rb.finished);
    ASSERT_EQ((ra.exitCode == 3) + (rb.exitCode == 3), 1) << ra.err << rb.err;
    const bool aRan = rb.exitCode == 3;
    const CliRun& ran = aRan ? ra : rb;
    const CliRun& refused = aRan ? rb : ra;
    EXPECT_EQ(ran.exitCode, 0) << ran.err;
    EXPECT_EQ(ran.json["unitsFound"].toInt(), 2);
    EXPECT_TRUE(Has(refused.err, InUseBy(aRan ? pidA : pidB, "download"))) << refused.err;
    EXPECT_EQ(refused.json["exitCode"].toInt(), 3);
    EXPECT_FALSE(refused.json.contains("unitsFound"));
}

TEST_F(StationLockCli, WaitUnitsLetsTheSecondRunAfterTheFirst) {
    StartSlowUnits();
    QProcess first;
    StartCli(first, Download(), dir.path());
    const qint64 firstPid = first.processId();
    ASSERT_TRUE(Searching(first));

    // Without the wait the refusal comes at once, the run asks no unit, and its exit code is 3.
    const CliRun refused = Run({"read-id"});
    EXPECT_EQ(refused.exitCode, 3) << refused.err;
    EXPECT_TRUE(Has(refused.err, InUseBy(firstPid, "download"))) << refused.err;
    EXPECT_FALSE(Has(refused.out, "查找设备")) << refused.out;

    QStringList args = Download();
    args << "--wait-units"
         << "60";
    const CliRun second = RunCli(args, dir.path(), 60000);
    const CliRun firstRun = FinishCli(first);
    EXPECT_EQ(firstRun.exitCode, 0) << firstRun.err;
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(second.json["unitsFound"].toInt(), 2);
    EXPECT_TRUE(Has(second.err, InUseBy(firstPid, "download"))) << second.err;
    EXPECT_TRUE(Has(second.err, "; waiting up to 60 s")) << second.err;
}

TEST_F(StationLockCli, ALockLeftByAKilledRunKeepsNobodyOut) {
    StartSlowUnits();
    QProcess killed;
    StartCli(killed, Download(), dir.path());
    const qint64 killedPid = killed.processId();
    ASSERT_TRUE(Searching(killed));
    ::kill(static_cast<pid_t>(killedPid), SIGKILL);
    ASSERT_TRUE(killed.waitForFinished(10000));
    // Its file stays behind, naming it.
    QFile left(QString::fromStdString(LockPath()));
    ASSERT_TRUE(left.open(QIODevice::ReadOnly));
    StationLockHolder holder;
    ASSERT_TRUE(ReadStationLockText(left.readAll().toStdString(), holder));
    EXPECT_EQ(holder.pid, killedPid);

    // The next run is let in and runs. How many units it finds is not the lock's business: the
    // kill may have cut a unit's exchange short, and that unit may still be answering the dead
    // run when the next one asks it.
    const CliRun next = RunCli(Download(), dir.path());
    EXPECT_EQ(next.exitCode, 0) << next.err;
    EXPECT_FALSE(Has(next.err, "in use by")) << next.err;
    EXPECT_GE(next.json["unitsFound"].toInt(), 1) << next.out;
}

// No other vexlon program has the units, but another program holds a unit's port open: the
// refusal names that port.
TEST_F(StationLockCli, APortAnotherProgramHoldsIsNamed) {
    StartSim({"--units", "1"});
    const SerialDevice unit = sim->Units().at(0);
    PortHolder holder(unit.portName);
    ASSERT_TRUE(holder.Holding());
    const CliRun r = Run({"read-id"});
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_TRUE(Has(r.err, "vexlon-cli: no programmer unit found; " + unit.portName + " (" +
                               unit.deviceName + ") is in use by another program"))
        << r.err;
}

}  // namespace
}  // namespace vexlon::test
