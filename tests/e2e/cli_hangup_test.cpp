// A unit whose cable is pulled in the middle of a run: the log tells it when it happens, the
// operation still ends by its time-out, and the JSON, standard error and the records all give
// the hang-up as the outcome.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "cli_fixture.h"

namespace vexlon::test {
namespace {

TEST_F(Cli, PulledCableIsToldAtOnceAndReportedAsTheHangUp) {
    StartSim({"--units", "2", "--fault", "2:hangup-at-step:6"});
    const CliRun r = Run({"auto", "--chip", kPart, "--file", WriteImage("image.hex"), "--json"});
    ASSERT_TRUE(r.finished) << r.err;
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(ChannelByDevice(r.json, Device(1))["result"].toString(), "ok") << r.out;

    const QJsonObject gone = ChannelByDevice(r.json, Device(2));
    const std::string port = gone["port"].toString().toStdString();
    ASSERT_FALSE(port.empty()) << r.out;
    const std::string line =
        "Channel " + std::to_string(gone["channel"].toInt()) + ": port " + port + " hung up";
    EXPECT_EQ(gone["result"].toString(), "hangup") << r.out;
    EXPECT_EQ(gone["message"].toString().toStdString(), line);
    EXPECT_TRUE(Has(r.err, "failed: " + line)) << r.err;

    // Told once, when it happens: before the time-out that ends the operation. The log is
    // standard output without its last line, the JSON.
    const std::string log = r.out.substr(0, r.out.rfind('\n', r.out.size() - 2) + 1);
    const std::size_t told = log.find(line);
    ASSERT_NE(told, std::string::npos) << log;
    EXPECT_EQ(log.find(line, told + 1), std::string::npos) << log;
    const std::size_t timedOut = log.find("：操作超时！");
    ASSERT_NE(timedOut, std::string::npos) << log;
    EXPECT_LT(told, timedOut) << log;

    const CliRun records = RunCli({"records", "--format", "json"}, dir.path());
    ASSERT_EQ(records.exitCode, 0) << records.err;
    const QJsonArray rows = QJsonDocument::fromJson(QByteArray::fromStdString(records.out)).array();
    ASSERT_EQ(rows.size(), 2) << records.out;
    const QJsonObject record =
        rows[rows[0].toObject()["port"].toString().toStdString() == port ? 0 : 1].toObject();
    EXPECT_EQ(record["port"].toString().toStdString(), port) << records.out;
    EXPECT_EQ(record["result"].toString(), "hangup");
    EXPECT_EQ(record["message"].toString().toStdString(), line);
}

}  // namespace
}  // namespace vexlon::test
