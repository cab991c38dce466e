// A signal in the middle of a firmware upgrade: vexlon-cli lets every upgrade that has begun run
// to its end request, so that no unit is left with half a firmware; a second signal stops them at
// once and names the units that may need their upgrade again.
#include <gtest/gtest.h>

#include <signal.h>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <functional>

#include "cli_fixture.h"

namespace vexlon::test {
namespace {

constexpr int kUnits = 2;
constexpr int kDeadline = 30000;

// How many requests of a kind the unit has taken, by the simulator's event log.
int Taken(const QString& eventLog, int unit, const QByteArray& request) {
    QFile file(eventLog);
    if (!file.open(QIODevice::ReadOnly)) return 0;
    const QByteArray wanted = "unit " + QByteArray::number(unit) + " " + request;
    int n = 0;
    for (const QByteArray& line : file.readAll().split('\n'))
        n += line == wanted ? 1 : 0;
    return n;
}

bool EveryUnitTook(const QString& eventLog, const QByteArray& request, int count) {
    for (int unit = 1; unit <= kUnits; ++unit)
        if (Taken(eventLog, unit, request) < count) return false;
    return true;
}

// Keeps reading the program's output until done() holds or the deadline has passed.
bool ReadUntil(QProcess& p, QByteArray& out, const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < kDeadline) {
        if (p.state() == QProcess::NotRunning)
            QThread::msleep(10);
        else
            p.waitForReadyRead(10);
        out += p.readAllStandardOutput();
    }
    return done();
}

class CliUpgrade : public Cli {
  protected:
    bool WriteFirmware() {
        QProcess writer;
        writer.start(VEXLON_SIM_PATH, {"--write-firmware", File("VexlonRNQ.FWR")});
        return writer.waitForFinished(kDeadline) && writer.exitStatus() == QProcess::NormalExit &&
               writer.exitCode() == 0;
    }
    void StartCli(QProcess& p, const QStringList& args) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("VEXLON_SERIAL_TABLE");
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir.path());
        p.start(VEXLON_CLI_PATH,
                args + QStringList{"--serial-table", QString::fromStdString(sim->TablePath())});
    }
};

// The units answer their blocks late, so the signal comes while both upgrades run: one signal
// lets them take their last block and the end request, a second one stops them. In the first
// case every block is late (within the channels' time-out), so that the upgrade outlasts the
// way from the second block to the signal by several seconds even on a busy machine.
TEST_F(CliUpgrade, SignalLetsBegunUpgradesFinishAndASecondStopsThem) {
    ASSERT_TRUE(WriteFirmware());
    const struct {
        int lateMs;         // within the channels' time-out, or far beyond it
        const char* where;  // the blocks answered late
        int first;
        int second;  // 0: none
        int exitCode;
        const char* perUnit;  // a line for each unit, %1 its channel
        const char* result;
        bool ended;  // the units took the end request
    } cases[] = {
        {3000, "firmware-block", SIGTERM, 0, 143, "Firmware %1 Upgrade Completed!", "ok", true},
        {60000, "firmware-block#2", SIGINT, SIGHUP, 130,
         "Unit %1 may need its firmware upgrade again", "interrupted", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exitCode);
        const QString events = File("events-" + QString::number(c.exitCode) + ".log");
        const QString late = ":slow:" + QString::number(c.lateMs) + "@" + c.where;
        StartSim({"--units", QString::number(kUnits), "--event-log", events, "--fault", "1" + late,
                  "--fault", "2" + late});
        QProcess p;
        StartCli(p, {"firmware-upgrade", "--json"});
        QByteArray out;
        ASSERT_TRUE(ReadUntil(p, out, [&] { return EveryUnitTook(events, "firmware-block", 2); }));
        ::kill(static_cast<pid_t>(p.processId()), c.first);
        const char* waiting = "Waiting for 2 units to finish their firmware upgrade";
        if (c.second != 0) {
            ASSERT_TRUE(ReadUntil(p, out, [&] { return out.contains(waiting); }))
                << out.toStdString();
            ::kill(static_cast<pid_t>(p.processId()), c.second);
        }
        ASSERT_TRUE(p.waitForFinished(kDeadline));
        out += p.readAllStandardOutput();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), c.exitCode) << p.readAllStandardError().toStdString();
        EXPECT_TRUE(out.contains(waiting)) << out.toStdString();
        for (int channel = 1; channel <= kUnits; ++channel)
            EXPECT_TRUE(out.contains(QString(c.perUnit).arg(channel).toUtf8())) << channel;
        const QJsonObject json =
            QJsonDocument::fromJson(out.mid(out.lastIndexOf("\n{") + 1)).object();
        const QJsonArray channels = json["channels"].toArray();
        ASSERT_EQ(channels.size(), kUnits) << out.toStdString();
        for (const QJsonValue& channel : channels)
            EXPECT_EQ(channel.toObject()["result"].toString(), c.result);
        // What the tool wrote last is on its way through the terminals to the units.
        if (c.ended) {
            QByteArray rest;
            EXPECT_TRUE(
                ReadUntil(p, rest, [&] { return EveryUnitTook(events, "firmware-end", 1); }));
        }
        ASSERT_EQ(sim->Stop(), 0);
        if (!c.ended) {
            EXPECT_EQ(Taken(events, 1, "firmware-end") + Taken(events, 2, "firmware-end"), 0);
        }
    }
}

}  // namespace
}  // namespace vexlon::test
