// vexlon-cli as a program against vexlon-sim: whole runs, failing units, project files, bad
// input that must stop the program before any unit is asked, no units, gate refusals, and a
// read of the chip that srec_cat reads back to the programmed bytes.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <set>
#include <vector>

#include "cli_fixture.h"

namespace vexlon::test {
namespace {

TEST_F(Cli, AutoOnEightUnitsNamesEightGoodChannels) {
    StartSim({"--units", "8"});
    const CliRun r = Run({"auto", "--chip", kPart, "--file", WriteImage("image.hex"), "--json"});
    ASSERT_TRUE(r.finished) << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const QJsonArray channels = r.json["channels"].toArray();
    ASSERT_EQ(channels.size(), 8) << r.out;
    std::set<int> numbers;
    for (int unit = 1; unit <= 8; ++unit) {
        const QJsonObject c = ChannelByDevice(r.json, Device(unit));
        EXPECT_EQ(c["result"].toString(), "ok") << unit;
        numbers.insert(c["channel"].toInt());
    }
    EXPECT_EQ(numbers, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(r.json["totals"].toObject()["onlineCounter"].toInt(), 8);
    EXPECT_GT(r.json["runSeconds"].toDouble(), 0.0);
}

// A unit that fails in the middle of the run fails its channel alone; the exit code, the JSON
// and standard error all name it.
TEST_F(Cli, FailingUnitIsNamedAndTheOthersSucceed) {
    // A unit that hangs up is reported as such (cli_hangup_test.cpp).
    const struct {
        const char* fault;
        int status;
        const char* message;
    } cases[] = {
        {"3:status:0x21@program-main#2", 0x21, "错误代码: 033(0x21)"},
        {"3:status:0x31@read-main#5", 0x31, "数据校验错误！"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        StartSim({"--units", "8", "--fault", c.fault});
        const CliRun r =
            Run({"auto", "--chip", kPart, "--file", WriteImage("image.hex"), "--json"});
        ASSERT_TRUE(r.finished) << r.err;
        EXPECT_EQ(r.exitCode, 1);
        const QJsonObject bad = ChannelByDevice(r.json, Device(3));
        EXPECT_EQ(bad["result"].toString(), "failed") << r.out;
        EXPECT_EQ(bad["status"].toInt(), c.status);
        EXPECT_TRUE(Has(bad["message"].toString().toStdString(), c.message));
        const std::string named = "channel " + std::to_string(bad["channel"].toInt()) + " (" +
                                  bad["port"].toString().toStdString() + ") failed";
        EXPECT_TRUE(Has(r.err, named)) << r.err;
        for (int unit : {1, 2, 4, 5, 6, 7, 8})
            EXPECT_EQ(ChannelByDevice(r.json, Device(unit))["result"].toString(), "ok") << unit;
        EXPECT_EQ(r.json["totals"].toObject()["onlineCounter"].toInt(), 7);
        EXPECT_EQ(sim->Stop(), 0);
    }
}

// One run saves the job as a project file; the next takes the job from it alone and programs
// the chips with it, which a read of a chip shows.
TEST_F(Cli, ProjectFileSavedInOneRunDrivesTheNext) {
    StartSim({"--units", "2"});
    const QString image = WriteImage("image.hex");
    const CliRun saved = Run({"download", "--chip", kPart, "--file", image, "--save-project",
                              "job.vxp", "--data-area", "off"});
    ASSERT_TRUE(saved.finished);
    EXPECT_EQ(saved.exitCode, 0) << saved.err;
    ASSERT_TRUE(QFile::exists(File("job.vxp")));

    const CliRun run = Run({"auto", "--project", "job.vxp", "--json"});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.json["totals"].toObject()["ok"].toInt(), 2);

    const CliRun read = Run({"read-memory", "--project", "job.vxp", "--out", "chip.bin"});
    EXPECT_EQ(read.exitCode, 0) << read.err;
    QFile chip(File("chip.bin"));
    ASSERT_TRUE(chip.open(QIODevice::ReadOnly));
    const QByteArray bytes = chip.readAll();
    ASSERT_EQ(bytes.size(), 0x10000);
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[0x1F]), 0xFF);  // before the file's data
    for (std::uint32_t a = 0x20; a <= 0xFFDF; ++a)
        ASSERT_EQ(static_cast<std::uint8_t>(bytes[a]), ImageByte(a)) << a;
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[0xFFE0]), 0xFF);  // behind it
}

// Input that cannot be used stops the program with exit code 2 and a clear message before the
// units' ports are even opened: the simulator's lines carried nothing from the host.
TEST_F(Cli, BadInputStopsBeforeAnyUnitIsAsked) {
    StartSim({"--units", "2"});
    QFile bad(File("bad.hex"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(":020000040000FA\n:1000000000010203ZZ\n");
    bad.close();
    QFile notProject(File("image.vxp"));
    ASSERT_TRUE(notProject.open(QIODevice::WriteOnly));
    notProject.write("not a project");
    notProject.close();
    const QString image = WriteImage("image.hex");
    const struct {
        QStringList args;
        const char* message;
    } cases[] = {
        {{"auto", "--chip", kPart, "--file", "bad.hex"}, "line 2: non-hex character 'Z'"},
        {{"auto", "--chip", kPart, "--file", "missing.hex"}, "\"missing.hex\" was not loaded"},
        {{"auto", "--chip", "LKS32MC999", "--file", image}, "unknown part \"LKS32MC999\""},
        {{"auto", "--chip", kPart, "--file", image, "--sn-start", "12x"},
         "'12x' is not a valid integer value"},
        {{"auto", "--chip", kPart, "--file", image, "--run-time", "soon"}, "--run-time must be"},
        {{"read-address", "--start", "zz", "--length", "16"}, "'zz' is not a valid integer"},
        {{"read-address", "--start", "0x100000000", "--length", "16"},
         "'0x100000000' is not a valid integer"},
        {{"read-address", "--start", "0", "--length", "8"}, "--length must be a number"},
        {{"auto", "--project", "image.vxp"}, "\"image.vxp\" was not loaded"},
        {{"download", "--chip", "CPT2816QN16-A1", "--nvm", "image.hex"}, "has no data area"},
        {{"read-memory", "--chip", kPart, "--out", "no-folder/chip.hex"},
         "cannot write \"no-folder/chip.hex\""},
        {{"auto", "--chip", kPart, "--file", image, "--expect-units", "9"},
         "--expect-units takes a number from 1 to 8, not '9'"},
        {{"read-memory", "--chip", kPart, "--out", "chip.s28"},
         "--out takes a file ending in .hex, .s1 and a digit (.s19) or .bin"},
        {{"read-memory", "--chip", kPart, "--out", "chip.txt"}, "not \"chip.txt\""},
        {{"--chip", kPart, "--data-area", "auto"},
         "--data-area needs a value of its own, not the command word auto"},
    };
    for (const auto& c : cases) {
        const CliRun r = Run(c.args);
        ASSERT_TRUE(r.finished) << c.message;
        EXPECT_EQ(r.exitCode, 2) << c.message;
        EXPECT_TRUE(Has(r.err, c.message)) << r.err;
    }
    const CliRun noTable = RunCli(
        {"auto", "--chip", kPart, "--file", image, "--serial-table", "missing.table"}, dir.path());
    EXPECT_EQ(noTable.exitCode, 2);
    EXPECT_TRUE(Has(noTable.err, "serial device table \"missing.table\" cannot be read"))
        << noTable.err;
    QProcess fromEnvironment;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VEXLON_SERIAL_TABLE", File("missing.table"));
    fromEnvironment.setProcessEnvironment(env);
    fromEnvironment.setWorkingDirectory(dir.path());
    fromEnvironment.start(VEXLON_CLI_PATH, {"auto", "--chip", kPart, "--file", image});
    ASSERT_TRUE(fromEnvironment.waitForFinished(20000));
    EXPECT_EQ(fromEnvironment.exitCode(), 2);
    const std::string envErr = fromEnvironment.readAllStandardError().toStdString();
    EXPECT_TRUE(Has(envErr, "missing.table\" (VEXLON_SERIAL_TABLE) cannot be read")) << envErr;
    ASSERT_EQ(sim->Stop(), 0);
    EXPECT_TRUE(NoUnitWasAsked(*sim, 2)) << sim->Output();
    EXPECT_FALSE(QFile::exists(File("no-folder")));
}

TEST_F(Cli, PortsNamesEveryPortOnce) {
    StartSim({"--units", "3"});
    const CliRun r = Run({"ports"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::multiset<std::string> listed;
    for (const QString& line : QString::fromStdString(r.out).split('\n'))
        if (line.contains('\t')) listed.insert(line.toStdString());
    ASSERT_EQ(listed.size(), 3u) << r.out;
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()).size(), 3u) << r.out;
    for (int unit = 1; unit <= 3; ++unit)
        EXPECT_EQ(std::count_if(listed.begin(), listed.end(),
                                [unit](const std::string& l) {
                                    return Has(l, "\t" + Device(unit).toStdString());
                                }),
                  1)
            << r.out;
}

// A download's restart hands the job to the units, which then wait for the host's Start
// Off-line: no part goes into their sockets by itself, however short the interval.
TEST_F(Cli, UnitsADownloadRestartedRunNoPartsByThemselves) {
    StartSim({"--units", "2", "--report-interval", "1"});
    const QString image = WriteImage("image.hex");
    ASSERT_FALSE(image.isEmpty());
    const CliRun download = Run({"download", "--chip", kPart, "--file", image, "--no-records"});
    ASSERT_TRUE(download.finished) << download.err;
    ASSERT_EQ(download.exitCode, 0) << download.err;
    // An off-line run would have programmed the chip in the socket.
    const CliRun check = Run({"blank-check", "--chip", kPart, "--no-records", "--json"});
    ASSERT_TRUE(check.finished) << check.err;
    EXPECT_EQ(check.exitCode, 0) << check.out;
    for (int unit = 1; unit <= 2; ++unit)
        EXPECT_EQ(ChannelByDevice(check.json, Device(unit))["result"].toString(), "ok")
            << check.out;
}

TEST_F(Cli, NoUnitsExitsThree) {
    QFile table(File("empty.table"));
    ASSERT_TRUE(table.open(QIODevice::WriteOnly));
    table.close();
    const CliRun r = RunCli({"auto", "--chip", kPart, "--file", WriteImage("image.hex"),
                             "--serial-table", "empty.table", "--json"},
                            dir.path());
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(Has(r.err, "no programmer unit found")) << r.err;
    EXPECT_EQ(r.json["exitCode"].toInt(), 3);
}

// A unit that does not answer the device search is named in the log; with --expect-units the
// run stops there with exit code 3, naming its port, and programs nothing.
TEST_F(Cli, UnitThatDoesNotAnswerIsNamed) {
    StartSim({"--units", "3", "--fault", "2:no-reply@identify"});
    const SerialDevice unit = sim->Units().at(1);
    const std::string named = unit.portName + " (" + unit.deviceName + ")";
    const struct {
        QStringList expect;
        int exitCode;
        int started;
        std::string message;  // on standard output or standard error
    } cases[] = {
        {{}, 0, 2, "No programmer unit answered on " + named},
        {{"--expect-units", "3"},
         3,
         0,
         "3 programmer units expected, 2 answered; no answer on " + named},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exitCode);
        const CliRun r = Run(QStringList{"blank-check", "--chip", kPart, "--json"} + c.expect);
        ASSERT_TRUE(r.finished) << r.err;
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_TRUE(Has(r.out + r.err, c.message)) << r.out << r.err;
        EXPECT_EQ(r.json["totals"].toObject()["started"].toInt(), c.started);
        EXPECT_EQ(r.json["unitsFound"].toInt(), 2);
        EXPECT_EQ(r.json["unansweredPorts"].toArray(),
                  QJsonArray{QString::fromStdString(unit.portName)});
    }
}

// A command that its gate refuses starts nothing and exits 4; the units stay as they were.
TEST_F(Cli, GateRefusalExitsFour) {
    StartSim({"--units", "2"});
    const struct {
        QStringList args;
        const char* box;
    } cases[] = {
        {{"program", "--chip", kPart}, "请加载目标文件！"},
        {{"auto"}, "请选择并确认芯片型号！"},
    };
    for (const auto& c : cases) {
        const CliRun r = Run(c.args + QStringList{"--json"});
        ASSERT_TRUE(r.finished) << c.box;
        EXPECT_EQ(r.exitCode, 4) << c.box;
        EXPECT_TRUE(Has(r.err, c.box)) << r.err;
        EXPECT_EQ(r.json["totals"].toObject()["started"].toInt(), 0);
    }
    const CliRun blank = Run({"blank-check", "--chip", kPart, "--json"});
    EXPECT_EQ(blank.exitCode, 0) << blank.err;
    EXPECT_EQ(blank.json["totals"].toObject()["ok"].toInt(), 2);
}

// Names from outside can hold any bytes: a device name that is not UTF-8 and holds control
// characters and quotes still gives one valid JSON object, with the bytes that are text intact.
// The options read as the parser reads them: in the --name=value form as well.
TEST_F(Cli, JsonStaysValidForAnyDeviceName) {
    StartSim({"--units", "1"});
    const std::vector<SerialDevice> units = sim->Units();
    ASSERT_EQ(units.size(), 1u);
    const std::string name = "\\Device\\VCP0 \xff\xfe\"\x01\t\\end";
    QFile table(File("odd.table"));
    ASSERT_TRUE(table.open(QIODevice::WriteOnly));
    table.write(QByteArray::fromStdString(name + "=" + units[0].portName + "\n"));
    table.close();
    const CliRun r =
        RunCli({"blank-check", "--chip=" + QString(kPart), "--serial-table=odd.table", "--json"},
               dir.path());
    ASSERT_TRUE(r.finished) << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const QJsonArray channels = r.json["channels"].toArray();
    ASSERT_EQ(channels.size(), 1) << r.out;
    const QString device = channels[0].toObject()["device"].toString();
    EXPECT_TRUE(device.startsWith("\\Device\\VCP0 ")) << device.toStdString();
    EXPECT_TRUE(device.endsWith("\"\x01\t\\end")) << device.toStdString();
    EXPECT_TRUE(device.contains(QChar(0xFFFD))) << device.toStdString();
}

// The chip read back into an object file holds, as srec_cat reads it, the bytes programmed into
// it, at the part's own addresses.
TEST_F(Cli, ReadMemoryFileReadsBackInSrecCat) {
    if (SrecCatPath().isEmpty()) GTEST_SKIP() << "srec_cat is not installed";
    const struct {
        const char* part;
        const char* out;
        const char* format;
        const char* offset;  // the part's first flash address, negated
        int flashBytes;
    } cases[] = {
        {kPart, "chip.hex", "-intel", "0", 0x10000},
        {"CPT2816QN16-A1", "chip.s19", "-motorola", "-0x08000000", 0x8000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        StartSim({"--units", "1"});
        // The object file's data at the part's addresses, the rest erased.
        const QString source = File("source.bin");
        ASSERT_EQ(RunSrecCat({"-generate", "0x100", "0x5000", "-repeat-data", "1", "0xC0", "0xDB",
                              "0x00", "0x7F", "0xFE", "-o", source, "-binary"},
                             dir.path()),
                  "");
        const QString offset = QString(c.offset).remove('-');
        ASSERT_EQ(
            RunSrecCat({source, "-binary", "-offset", offset, "-o", File("image.hex"), "-intel"},
                       dir.path()),
            "");
        const CliRun programmed = Run({"auto", "--chip", c.part, "--file", "image.hex"});
        ASSERT_EQ(programmed.exitCode, 0) << programmed.err;
        const CliRun read = Run({"read-memory", "--chip", c.part, "--out", c.out});
        ASSERT_EQ(read.exitCode, 0) << read.err;
        ASSERT_EQ(
            RunSrecCat({c.out, c.format, "-offset", c.offset, "-o", File("out.bin"), "-binary"},
                       dir.path()),
            "");
        ASSERT_EQ(RunSrecCat({source, "-binary", "-fill", "0xFF", "0",
                              QString::number(c.flashBytes), "-o", File("expected.bin"), "-binary"},
                             dir.path()),
                  "");
        QFile out(File("out.bin"));
        QFile expected(File("expected.bin"));
        ASSERT_TRUE(out.open(QIODevice::ReadOnly) && expected.open(QIODevice::ReadOnly));
        const QByteArray got = out.readAll();
        ASSERT_EQ(got.size(), c.flashBytes);
        EXPECT_TRUE(got == expected.readAll());
        EXPECT_EQ(sim->Stop(), 0);
    }
}

}  // namespace
}  // namespace vexlon::test
