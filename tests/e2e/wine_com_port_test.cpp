// vexlon-sim built for Windows, run under Wine, serves a unit on COM11, which Wine's registry maps
// to one end of a stand-in for a virtual COM-port pair (two pseudo-terminals joined by the test);
// vexlon-cli on Linux drives the pair's other end through a serial device table. The Windows
// build is named by VEXLON_WINDOWS_SIM, as scripts/test-windows does; without it, or without
// Wine, the test is skipped, which fails that script.
#include <signal.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include "cli_fixture.h"
#include "core/serial_table.h"
#include "pty_relay.h"
#include "wine_prefix.h"

namespace vexlon::test {
namespace {

// Waits until the file exists or the process has ended.
bool AwaitFile(const QString& path, QProcess& process, int deadlineMs) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < deadlineMs && process.state() != QProcess::NotRunning) {
        if (QFile::exists(path)) return true;
        QThread::msleep(20);
    }
    return false;
}

std::vector<SerialDevice> ReadTable(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray text = file.readAll();
    return ParseSerialTable(std::string_view(text.constData(), text.size())).devices;
}

// One Wine prefix for the suite: making one takes half a minute.
class WineComPort : public Cli {
  protected:
    void SetUp() override {
        Cli::SetUp();
        simExe = qEnvironmentVariable("VEXLON_WINDOWS_SIM");
        if (simExe.isEmpty() || !QFileInfo(simExe).isFile())
            GTEST_SKIP() << "VEXLON_WINDOWS_SIM names no Windows build of vexlon-sim "
                            "(scripts/test-windows sets it)";
        if (!QFileInfo(WinePrefix::Loader()).isExecutable())
            GTEST_SKIP() << "no Wine loader at " << WinePrefix::Loader().toStdString()
                         << " (set VEXLON_WINE)";
        if (!wine) {
            prefixDir = std::make_unique<QTemporaryDir>();
            ASSERT_TRUE(prefixDir->isValid());
            auto made = std::make_unique<WinePrefix>(prefixDir->path());
            std::string error;
            ASSERT_TRUE(made->Create(error)) << error;
            wine = std::move(made);
        }
    }
    static void TearDownTestSuite() {
        wine.reset();
        prefixDir.reset();
    }

    // Runs the Windows simulator to its end.
    CliRun RunSim(const QStringList& args) {
        QProcess process;
        wine->Start(process, simExe, args);
        CliRun run;
        run.finished =
            process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit;
        if (!run.finished) process.kill();
        process.waitForFinished();
        run.exitCode = process.exitCode();
        run.out = process.readAllStandardOutput().toStdString();
        run.err = process.readAllStandardError().toStdString();
        return run;
    }

    void AutoRunOverComPortPairs(int units, const QStringList& simOptions);

    QString simExe;
    static inline std::unique_ptr<QTemporaryDir> prefixDir;
    static inline std::unique_ptr<WinePrefix> wine;
};

TEST_F(WineComPort, WindowsSimulatorRefusesUnsoundPairs) {
    const struct {
        QStringList args;
        int exitCode;
        const char* message;
    } cases[] = {
        {{}, 2, "on Windows each unit is served on a virtual COM-port pair"},
        {{"--com-pair", "COM10"}, 2, "--com-pair wants HOSTEND:SIMEND"},
        {{"--com-pair", "COM10:\\\\.\\COM11"}, 2, "--com-pair wants HOSTEND:SIMEND"},
        {{"--com-pair", "COM10:com10"}, 2, "the host's end and the simulator's end are one port"},
        {{"--com-pair", "COM10:COM11", "--com-pair", "COM11:COM12"}, 2, "COM11 is named twice"},
        {{"--units", "2", "--com-pair", "COM10:COM11"}, 2, "--units 2 but 1 --com-pair given"},
        {{"--com-pair", "COM10:COM11", "--fault", "2:no-reply"}, 2, "names unit 2 but only 1"},
        // A port that is not there stops the simulator before it serves any unit.
        {{"--com-pair", "COM20:COM21"}, 1, "vexlon-sim: unit 1: COM21: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CliRun r = RunSim(c.args);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_TRUE(Has(r.err, c.message)) << r.err;
        EXPECT_FALSE(Has(r.out, "serial device table")) << r.out;
    }
}

// One automatic run of the 64-KB part on units of the Windows simulator, each on COM11, COM13,
// .. of a stand-in pair of its own, driven by the Linux vexlon-cli; the simulator is stopped
// with Ctrl+C, which Wine hands to the program's console handler, and every outcome of the run
// and of the stop is checked.
void WineComPort::AutoRunOverComPortPairs(int units, const QStringList& simOptions) {
    std::vector<std::unique_ptr<PtyRelay>> pairs;
    QStringList simArgs;
    QByteArray hostTable;
    for (int n = 1; n <= units; ++n) {
        pairs.push_back(std::make_unique<PtyRelay>());
        ASSERT_TRUE(pairs.back()->Running());
        const QString hostEnd = QString("COM%1").arg(8 + 2 * n);
        const QString simEnd = QString("COM%1").arg(9 + 2 * n);
        std::string error;
        ASSERT_TRUE(wine->MapPort(simEnd, pairs.back()->End(0), error)) << error;
        simArgs << "--com-pair" << hostEnd + ":" + simEnd;
        // The host here is on Linux and reaches each pair's other end.
        hostTable +=
            Device(n).toUtf8() + "=" + QByteArray::fromStdString(pairs.back()->End(1)) + "\n";
    }
    const QString simTable = File("sim.table");
    QProcess windowsSim;
    wine->Start(windowsSim, simExe,
                simArgs + simOptions + QStringList{"--table", WinePrefix::WindowsPath(simTable)});
    ASSERT_TRUE(AwaitFile(simTable, windowsSim, 120000)) << windowsSim.readAll().toStdString();
    // The simulator's table names the host's end of each pair, for a host on Windows.
    const std::vector<SerialDevice> served = ReadTable(simTable);
    ASSERT_EQ(served.size(), static_cast<std::size_t>(units));
    for (int n = 1; n <= units; ++n) {
        EXPECT_EQ(served[n - 1].deviceName, Device(n).toStdString());
        EXPECT_EQ(served[n - 1].portName, "COM" + std::to_string(8 + 2 * n));
    }

    ASSERT_TRUE(WriteFile("host.table", hostTable));
    const CliRun r = RunCli({"auto", "--chip", kPart, "--file", WriteImage("image.hex"), "--json",
                             "--serial-table", File("host.table")},
                            dir.path(), 120000);

    ASSERT_EQ(::kill(static_cast<pid_t>(windowsSim.processId()), SIGINT), 0);
    const bool stopped = windowsSim.waitForFinished(60000);
    const std::string out = windowsSim.readAllStandardOutput().toStdString();
    const std::string err = windowsSim.readAllStandardError().toStdString();
    if (!stopped) windowsSim.kill();
    ASSERT_TRUE(stopped) << out << err;
    EXPECT_EQ(windowsSim.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(windowsSim.exitCode(), 0) << out << err;
    EXPECT_TRUE(Has(out, "vexlon-sim: stopped")) << out;
    EXPECT_FALSE(QFile::exists(simTable));
    for (int n = 1; n <= units; ++n) {
        SCOPED_TRACE("unit " + std::to_string(n));
        EXPECT_TRUE(Has(out, "vexlon-sim: unit " + std::to_string(n) + " on COM" +
                                 std::to_string(9 + 2 * n) + ", the host's end COM" +
                                 std::to_string(8 + 2 * n) + " (" + Device(n).toStdString() + ")"))
            << out;
        const QRegularExpressionMatch carried =
            QRegularExpression(
                QString("unit %1 carried (\\d+) bytes from the host and (\\d+) to it").arg(n))
                .match(QString::fromStdString(out));
        ASSERT_TRUE(carried.hasMatch()) << out;
        // The 64-KB image went to the unit, and the verify read it back.
        EXPECT_GT(carried.captured(1).toLongLong(), 0x10000) << out;
        EXPECT_GT(carried.captured(2).toLongLong(), 0x10000) << out;
    }

    ASSERT_TRUE(r.finished) << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.err;
    for (int n = 1; n <= units; ++n)
        EXPECT_EQ(ChannelByDevice(r.json, Device(n))["result"].toString(), "ok") << r.out;
    EXPECT_EQ(r.json["totals"].toObject()["onlineCounter"].toInt(), units) << r.out;
    // Shown beside the test's result, never judged: the time depends on the machine's load.
    RecordProperty("runSeconds", QString::number(r.json["runSeconds"].toDouble()).toStdString());
}

TEST_F(WineComPort, WindowsSimulatorServesAutoRunOverComPortPair) {
    AutoRunOverComPortPairs(1, {"--no-pace"});
}

// Paced, the simulator carries no byte sooner than the real line would, so the host's requests
// wait in its receive buffer and its replies go out in batches on the wait's time-outs rather
// than at once: the path a real line's timing takes through the Windows serve loop. Two units
// share that loop, each with its own pacing.
TEST_F(WineComPort, WindowsSimulatorServesPacedAutoRunOnTwoPairs) {
    AutoRunOverComPortPairs(2, {"--pace"});
}

// A unit that hangs up closes its COM port while a read is outstanding there; the server goes
// on and still stops cleanly.
TEST_F(WineComPort, WindowsSimulatorClosesItsPortOnHangUp) {
    PtyRelay pair;
    ASSERT_TRUE(pair.Running());
    std::string error;
    ASSERT_TRUE(wine->MapPort("COM11", pair.End(0), error)) << error;
    const QString simTable = File("sim.table");
    QProcess windowsSim;
    wine->Start(windowsSim, simExe,
                {"--com-pair", "COM10:COM11", "--no-pace", "--fault", "1:hangup-at-step:1",
                 "--table", WinePrefix::WindowsPath(simTable)});
    ASSERT_TRUE(AwaitFile(simTable, windowsSim, 120000)) << windowsSim.readAll().toStdString();
    ASSERT_TRUE(
        WriteFile("host.table", "\\Device\\VCP0=" + QByteArray::fromStdString(pair.End(1)) + "\n"));
    const CliRun r = RunCli({"read-id", "--serial-table", File("host.table")}, dir.path(), 60000);

    ASSERT_EQ(::kill(static_cast<pid_t>(windowsSim.processId()), SIGINT), 0);
    const bool stopped = windowsSim.waitForFinished(60000);
    const std::string out = windowsSim.readAllStandardOutput().toStdString();
    if (!stopped) windowsSim.kill();
    ASSERT_TRUE(stopped) << out;
    EXPECT_EQ(windowsSim.exitCode(), 0) << out;
    EXPECT_TRUE(Has(out, "vexlon-sim: unit 1 hung up (hangup-at-step)")) << out;
    EXPECT_TRUE(Has(out, "vexlon-sim: stopped")) << out;
    // The host found no unit: the one it asked went before answering.
    ASSERT_TRUE(r.finished) << r.err;
    EXPECT_NE(r.exitCode, 0) << r.out;
}

}  // namespace
}  // namespace vexlon::test
