// Run logs of vexlon-cli processes that end in the same second, on one line PC: each process
// leaves a log of its own and never replaces another's.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <set>

#include "cli_fixture.h"
#include "core/stamped_name.h"
#include "fakes.h"
#include "platform/qt_clock.h"

namespace vexlon::test {
namespace {

constexpr int kRuns = 4;
constexpr int kRunDeadlineMs = 20000;
constexpr const char* kOtherLog = "another program's run\r\n";

// The name a run log gets when its run ends at the given time, as the tool's clock writes it.
QString RunLogStem(const QDateTime& at) {
    FakeClock clock;
    clock.date = ShortDateText(at.date());
    clock.time = LongTimeText(at.time());
    return QString::fromStdString(MakeStampedName(clock, "RNQx_"));
}

std::string Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

TEST_F(Cli, RunsEndingInTheSameSecondEachLeaveTheirOwnRunLog) {
    StartSim({"--units", QString::number(kRuns)});
    // Another program's logs hold the name of every second in which these runs can end, so
    // that every run meets a taken name, as runs ending in one second meet each other's.
    QDir logs(dir.path());
    ASSERT_TRUE(logs.mkpath("RNQxLogS") && logs.cd("RNQxLogS"));
    std::set<QString> taken;
    const QDateTime now = QDateTime::currentDateTime();
    for (int s = -1; s <= kRunDeadlineMs / 1000 + 2; ++s) {
        const QString stem = RunLogStem(now.addSecs(s));
        taken.insert(stem + ".log");
        QFile f(logs.filePath(stem + ".log"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(kOtherLog) > 0);
    }
    // Each run has a unit of its own and they all start at once.
    std::vector<QStringList> runs;
    const std::vector<SerialDevice> units = sim->Units();
    for (int i = 0; i < kRuns; ++i) {
        const QString table = "unit" + QString::number(i + 1) + ".table";
        const SerialDevice& unit = units[static_cast<std::size_t>(i)];
        ASSERT_TRUE(
            WriteFile(table, QByteArray::fromStdString("\\Device\\VCP0=" + unit.portName + "\n")));
        runs.push_back({"blank-check", "--chip", kPart, "--no-records", "--serial-table", table});
    }
    for (const CliRun& r : RunClisTogether(runs, dir.path(), kRunDeadlineMs)) {
        ASSERT_TRUE(r.finished) << r.err;
        EXPECT_EQ(r.exitCode, 0) << r.err;
    }

    std::set<QString> own;
    for (const QString& name : logs.entryList(QDir::Files)) {
        if (taken.count(name)) {
            EXPECT_EQ(Read(logs.filePath(name)), kOtherLog) << name.toStdString();
            continue;
        }
        // A taken name with "-N" before the extension, N from 2 on.
        const qsizetype dash = name.lastIndexOf('-');
        ASSERT_GT(dash, 0) << name.toStdString();
        ASSERT_TRUE(name.endsWith(".log")) << name.toStdString();
        EXPECT_TRUE(taken.count(name.left(dash) + ".log")) << name.toStdString();
        EXPECT_GE(name.mid(dash + 1).chopped(4).toInt(), 2) << name.toStdString();
        EXPECT_TRUE(Has(Read(logs.filePath(name)), "Channel 1: 芯片 ：芯片为空！"))
            << name.toStdString();
        own.insert(name);
    }
    EXPECT_EQ(own.size(), static_cast<std::size_t>(kRuns));
}

}  // namespace
}  // namespace vexlon::test
