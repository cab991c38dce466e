// How vexlon-cli ends: a command line that cannot be used, and the commands that only tell or
// release, touch no log; every other exit writes the run log as the window's shut-down does, in
// the start folder or the folder --log-dir names; SIGINT, SIGTERM and SIGHUP end a run in order
// (exit 130, 143 and 129, the running channels marked interrupted and recorded, the ports
// released); a job is saved without looking for units; the missing firmware file is a box only for
// the command that needs it.
#include <gtest/gtest.h>

#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSerialPort>
#include <tuple>

#include "cli_fixture.h"

namespace vexlon::test {
namespace {

constexpr const char* kFirmwareBox = "文件\"VexlonRNQ.FWR\"没有找到，请确认！";

QString ReadText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The run logs a folder holds, joined.
QString RunLogsIn(const QString& folder) {
    QString all;
    for (const QString& name : QDir(folder).entryList({"RNQx_*.log"}, QDir::Files))
        all += ReadText(folder + "/" + name);
    return all;
}

class CliExits : public Cli {
  protected:
    // Log settings of the start folder: the operator's file, appended to by every run.
    void AppendRunLogTo(const QString& name) {
        ASSERT_TRUE(WriteFile("VarIruD.cfg", ("[ConfigLog]\r\nEnLog\r\nCustomer\r\nCusDef2\r\n"
                                              "SpcFile=" +
                                              name + "\r\n[EndCfg]\r\n")
                                                 .toUtf8()));
    }
};

// Bad input and a run without units: each leaves its run log, with the reason the run stopped
// in it.
TEST_F(CliExits, ExitsAfterTheFirstShowWriteTheRunLog) {
    AppendRunLogTo("run.log");
    ASSERT_TRUE(WriteFile("empty.table", {}));
    const struct {
        QStringList args;
        int exitCode;
        const char* inLog;
    } cases[] = {
        {{"auto", "--chip", "LKS32MC999"}, 2, "vexlon-cli: unknown part \"LKS32MC999\""},
        {{"auto", "--chip", kPart, "--file", "missing.hex"}, 2, "\"missing.hex\" was not loaded"},
        {{"blank-check", "--chip", kPart, "--serial-table", "empty.table"},
         3,
         "vexlon-cli: no programmer unit found"},
    };
    qsizetype before = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CliRun r = RunCli(c.args, dir.path());
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        const QString log = ReadText(File("run.log"));
        ASSERT_GT(log.size(), before);
        EXPECT_TRUE(log.mid(before).contains(QString::fromUtf8(c.inLog))) << log.toStdString();
        before = log.size();
    }
    EXPECT_TRUE(ReadText(File("run.log")).startsWith("Tolvar Log File!\r\n"));
}

// A command line that cannot be used, and the commands that only tell or release, leave no run
// log, make no log folder and leave the operator's log file alone.
// A script reads why nothing ran from the JSON: a reason code to branch on and the text the
// operator is told, also for a gate's refusal, which the window shows as a box.
TEST_F(CliExits, WhenNothingRanTheJsonSaysWhy) {
    StartSim({"--units", "1"});
    ASSERT_TRUE(WriteFile("empty.table", {}));
    const struct {
        QStringList args;
        int exitCode;
        const char* code;
        const char* text;
    } cases[] = {
        {{"auto"}, 4, "no-part", "请选择并确认芯片型号！"},
        {{"auto", "--chip", kPart}, 4, "no-image", "请加载目标文件！"},
        {{"auto", "--chip", "LKS32MC999"}, 2, "bad-input", "unknown part \"LKS32MC999\""},
        {{"auto", "--chip", kPart, "--file", "missing.hex"},
         2,
         "bad-input",
         "the object file \"missing.hex\" was not loaded"},
        {{"--bogus", "auto"}, 2, "usage", "Unknown option 'bogus'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CliRun r = Run(QStringList(c.args) << "--json");
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_EQ(r.json["exitCode"].toInt(), c.exitCode) << r.out;
        const QJsonObject error = r.json["error"].toObject();
        EXPECT_EQ(error["code"].toString(), QString::fromUtf8(c.code)) << r.out;
        EXPECT_TRUE(error["text"].toString().contains(QString::fromUtf8(c.text))) << r.out;
    }
    // No unit answered: nothing ran either.
    const CliRun none = RunCli(
        {"blank-check", "--chip", kPart, "--serial-table", "empty.table", "--json"}, dir.path());
    EXPECT_EQ(none.exitCode, 3);
    EXPECT_EQ(none.json["error"].toObject()["code"].toString(), "no-units") << none.out;
    // A run that ran carries no error.
    const CliRun ran = Run({"read-id", "--chip", kPart, "--json"});
    EXPECT_EQ(ran.exitCode, 0) << ran.err;
    EXPECT_FALSE(ran.json.contains("error")) << ran.out;
}

TEST_F(CliExits, UsageErrorsAndQueriesTouchNoLog) {
    AppendRunLogTo("run.log");
    ASSERT_TRUE(WriteFile("empty.table", {}));
    const struct {
        QStringList args;
        int exitCode;
        const char* said;  // on standard error (exit 2 or 4) or standard output
    } cases[] = {
        {{"--log-dir", "logs", "--bogus", "auto"}, 2, "vexlon-cli: Unknown option 'bogus'."},
        {{"auto", "--chip", kPart, "--wait-ms", "x", "--log-dir", "logs"}, 2, "(--wait-ms)"},
        {{"records", "--bogus", "--log-dir", "logs"}, 2, "unknown option --bogus"},
        {{"ports", "--serial-table", "empty.table", "--log-dir", "logs"}, 3, ""},
        {{"release", "2", "--log-dir", "logs"}, 4, "Channel 2: no record of this station"},
        {{"parts", "--log-dir", "logs"}, 0, "LKS32MC088R8Tx"},
        {{"--help", "--log-dir", "logs"}, 0, "Exit codes:"},
        {{"--version", "--log-dir", "logs"}, 0, "vexlon-cli "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CliRun r = RunCli(c.args, dir.path());
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_TRUE(Has(c.exitCode == 2 || c.exitCode == 4 ? r.err : r.out, c.said))
            << r.out << r.err;
        EXPECT_FALSE(Has(r.out, "Hello Vexlon200RNQ User!")) << r.out;
        EXPECT_FALSE(QFile::exists(File("run.log")));
        EXPECT_FALSE(QFile::exists(File("RNQxLogS")));
        EXPECT_FALSE(QFile::exists(File("logs")));
    }
}

// Logs go to the start folder as the window puts them, or into the folder --log-dir names
// (made when it does not exist); a --log-dir that cannot be a folder is bad input.
TEST_F(CliExits, LogDirChoosesWhereTheRunLogGoes) {
    StartSim({"--units", "2"});
    const CliRun plain = Run({"blank-check", "--chip", kPart});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_TRUE(RunLogsIn(File("RNQxLogS")).contains("Channel 2: ")) << plain.out;

    const CliRun chosen = Run({"blank-check", "--chip", kPart, "--log-dir", "logs/line3"});
    ASSERT_EQ(chosen.exitCode, 0) << chosen.err;
    const QString log = RunLogsIn(File("logs/line3"));
    EXPECT_TRUE(log.contains("Channel 2: ")) << chosen.out;
    EXPECT_EQ(QDir(File("RNQxLogS")).entryList({"RNQx_*.log"}, QDir::Files).size(), 1);

    ASSERT_TRUE(WriteFile("a-file", "x"));
    const CliRun bad = Run({"blank-check", "--chip", kPart, "--log-dir", "a-file/logs"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(Has(bad.err, "the log folder \"a-file/logs\" cannot be made")) << bad.err;
    ASSERT_EQ(sim->Stop(), 0);
}

// Only the upgrade from the default firmware file needs that file: for every other command its
// absence is the information line alone.
TEST_F(CliExits, MissingFirmwareIsABoxOnlyForTheUpgrade) {
    StartSim({"--units", "1"});
    const CliRun check = Run({"blank-check", "--chip", kPart});
    EXPECT_EQ(check.exitCode, 0) << check.err;
    EXPECT_TRUE(Has(check.out, "File of \"VexlonRNQ.FWR\" not Found!"));
    EXPECT_FALSE(Has(check.err, kFirmwareBox)) << check.err;

    const CliRun upgrade = Run({"firmware-upgrade"});
    EXPECT_EQ(upgrade.exitCode, 2);
    EXPECT_TRUE(Has(upgrade.err, kFirmwareBox)) << upgrade.err;
    EXPECT_TRUE(Has(upgrade.err, "no valid firmware file")) << upgrade.err;
}

// Without a command the job is written as a project and no unit is looked for; the project
// drives a later run.
TEST_F(CliExits, SavingAProjectNeedsNoUnits) {
    StartSim({"--units", "1"});
    const QString image = WriteImage("image.hex");
    const CliRun saved = Run({"--chip", kPart, "--file", image, "--save-project", "job.vxp"});
    EXPECT_EQ(saved.exitCode, 0) << saved.err;
    EXPECT_TRUE(Has(saved.out, "Created Project File : job.vxp")) << saved.out;
    EXPECT_FALSE(Has(saved.out, "查找设备")) << saved.out;
    const CliRun refused = Run({"--chip", kPart, "--save-project", "none.vxp"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(Has(refused.err, "未加载目标文件！")) << refused.err;
    EXPECT_FALSE(QFile::exists(File("none.vxp")));
    ASSERT_EQ(sim->Stop(), 0);
    EXPECT_TRUE(NoUnitWasAsked(*sim, 1)) << sim->Output();

    StartSim({"--units", "1"});
    const CliRun run = Run({"auto", "--project", "job.vxp"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
}

// SIGINT, SIGTERM and SIGHUP (the terminal closed) while a unit is slow to answer: the wait ends,
// the running channel is marked interrupted in the log, the JSON and the records, the run log is
// written, the exit code is 128 + the signal, and the unit's port is free for the next run.
TEST_F(CliExits, SignalsEndTheRunInOrder) {
    const QString image = WriteImage("image.hex");
    for (const auto& [signal, name, exitCode] :
         {std::tuple{SIGINT, "SIGINT", 130}, std::tuple{SIGTERM, "SIGTERM", 143},
          std::tuple{SIGHUP, "SIGHUP", 129}}) {
        SCOPED_TRACE(name);
        StartSim({"--units", "2", "--fault", "1:slow:1500", "--fault", "2:slow:1500"});
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("VEXLON_SERIAL_TABLE");
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir.path());
        const QString logs = QString("logs-") + name;
        const QString journal = File(QString("records-") + name + ".sqlite3");
        p.start(VEXLON_CLI_PATH, {"download", "--chip", kPart, "--file", image, "--json",
                                  "--wait-ms", "6000", "--log-dir", logs, "--records-file", journal,
                                  "--serial-table", QString::fromStdString(sim->TablePath())});
        ASSERT_TRUE(p.waitForStarted());
        QByteArray out;
        QElapsedTimer clock;
        clock.start();
        while (!out.contains("开始下载数据") && clock.elapsed() < 20000) {
            p.waitForReadyRead(200);
            out += p.readAllStandardOutput();
        }
        ASSERT_TRUE(out.contains("开始下载数据")) << out.toStdString();
        ::kill(static_cast<pid_t>(p.processId()), signal);
        ASSERT_TRUE(p.waitForFinished(10000));
        out += p.readAllStandardOutput();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), exitCode) << p.readAllStandardError().toStdString();

        const QJsonObject json =
            QJsonDocument::fromJson(out.mid(out.lastIndexOf("\n{") + 1)).object();
        const QJsonArray channels = json["channels"].toArray();
        ASSERT_EQ(channels.size(), 2) << out.toStdString();
        for (const QJsonValue& c : channels) {
            EXPECT_EQ(c.toObject()["result"].toString(), "interrupted");
            EXPECT_TRUE(c.toObject()["message"].toString().contains(name));
        }
        EXPECT_EQ(json["exitCode"].toInt(), exitCode);
        EXPECT_EQ(json["totals"].toObject()["interrupted"].toInt(), 2);
        const QString log = RunLogsIn(File(logs));
        EXPECT_TRUE(log.contains(QString("Channel 1: Interrupted by ") + name + "!"))
            << log.toStdString();
        EXPECT_TRUE(log.contains(QString("vexlon-cli: interrupted by ") + name));
        const CliRun records =
            RunCli({"records", "--records-file", journal, "--format", "json"}, dir.path());
        int interrupted = 0;
        for (const QJsonValue& record :
             QJsonDocument::fromJson(QByteArray::fromStdString(records.out)).array())
            interrupted += record.toObject()["result"].toString() == "interrupted" ? 1 : 0;
        EXPECT_EQ(interrupted, 2) << records.out;

        // The far side: the units' ports were closed, so they open again at once, exclusively;
        // the units heard the download begin.
        for (const SerialDevice& unit : sim->Units()) {
            QSerialPort port(QString::fromStdString(unit.portName));
            EXPECT_TRUE(port.open(QIODevice::ReadWrite)) << unit.portName;
        }
        ASSERT_EQ(sim->Stop(), 0);
        EXPECT_FALSE(NoUnitWasAsked(*sim, 1));
    }
}

// A standard output nobody reads any more (`vexlon-cli auto | head`) never ends the run: it
// programs to its end, writes its run log and exits 7, unless a stronger code applies.
// A read cut short by a signal leaves no file behind that could pass for the chip's contents.
TEST_F(CliExits, AnInterruptedReadSavesNoImage) {
    StartSim({"--units", "1", "--fault", "1:slow:1500"});
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("VEXLON_SERIAL_TABLE");
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir.path());
    p.start(VEXLON_CLI_PATH, {"read-memory", "--chip", kPart, "--out", "chip.bin", "--wait-ms",
                              "6000", "--serial-table", QString::fromStdString(sim->TablePath())});
    ASSERT_TRUE(p.waitForStarted());
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    while (!out.contains("读取芯片Main Flash") && clock.elapsed() < 20000) {
        p.waitForReadyRead(200);
        out += p.readAllStandardOutput();
    }
    ASSERT_TRUE(out.contains("读取芯片Main Flash")) << out.toStdString();
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 130) << p.readAllStandardError().toStdString();
    EXPECT_FALSE(QFile::exists(File("chip.bin")));
}

TEST_F(CliExits, ClosedOutputNeverEndsTheRun) {
    const QString image = WriteImage("image.hex");
    const struct {
        QStringList faults;
        int exitCode;
        const char* inLog;
    } cases[] = {
        {{}, 7, "Channel 2: 芯片 ：Flash数据校验成功！"},
        {{"--fault", "2:status:0x21@program-main#2"}, 1, "错误代码: 033(0x21)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exitCode);
        StartSim(QStringList{"--units", "2"} + c.faults);
        const QString logs = "logs-" + QString::number(c.exitCode);
        const CliRun r =
            RunCliWithoutReader({"auto", "--chip", kPart, "--file", image, "--json", "--log-dir",
                                 logs, "--serial-table", QString::fromStdString(sim->TablePath())},
                                dir.path());
        ASSERT_TRUE(r.finished) << r.err;
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_TRUE(Has(r.err, "the report could not be written to standard output")) << r.err;
        const QString log = RunLogsIn(File(logs));
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.inLog))) << log.toStdString();
        EXPECT_TRUE(log.contains("vexlon-cli: the report could not be written"))
            << log.toStdString();
        ASSERT_EQ(sim->Stop(), 0);
    }
}

}  // namespace
}  // namespace vexlon::test
