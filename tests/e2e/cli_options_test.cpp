// How vexlon-cli reads its command line: every option before or after the command word and in
// the --name=value form, for the runs and for the records and yield commands alike; an option a
// command has no use for is refused, never passed over.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "cli_fixture.h"

namespace vexlon::test {
namespace {

class CliOptionsAnywhere : public Cli {};

TEST_F(CliOptionsAnywhere, OptionsGoBeforeOrAfterTheCommandWord) {
    StartSim({"--units", "2"});
    const QString table = QString::fromStdString(sim->TablePath());
    const CliRun run = RunCli({"--json", "--station=vm", "--serial-table=" + table, "auto",
                               "--chip=" + QString(kPart), "--file=" + WriteImage("image.hex")},
                              dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.json["totals"].toObject()["ok"].toInt(), 2) << run.out;
    ASSERT_EQ(sim->Stop(), 0);

    const struct {
        QStringList args;
        int exitCode;
        int records;         // -1: not a JSON export
        const char* output;  // on standard output (exit 0) or standard error
    } cases[] = {
        {{"--station", "vm", "yield"}, 0, -1, "all             parts 2  good 2"},
        {{"yield", "--station=other"}, 0, -1, "all             parts 0"},
        {{"--log-dir", "logs", "records", "--format", "json"}, 0, 2, "["},
        {{"--format=json", "--since=10m", "records", "--station", "vm"}, 0, 2, "["},
        {{"records", "--result=ng", "--format=json"}, 0, 0, "["},
        {{"records", "--bogus"}, 2, -1, "unknown option --bogus"},
        {{"records", "--since"}, 2, -1, "option --since needs a value"},
        {{"yield", "--format", "csv"}, 2, -1, "yield --format takes text or json"},
        {{"records", "--format=text"}, 2, -1, "--format takes csv or json"},
        {{"--since", "1h", "yield", "--until=2h"}, 2, -1, "--since must be before --until"},
        {{"yield", "--since=2999-01-01T00:00Z"}, 2, -1, "--since must be before now"},
        {{"--chip", kPart, "yield"}, 2, -1, "--chip does not go with the yield command"},
        {{"records", "--backlog=yes"}, 2, -1, "--backlog takes no value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CliRun r = RunCli(c.args, dir.path());
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_TRUE(Has(c.exitCode == 0 ? r.out : r.err, c.output)) << r.out << r.err;
        if (c.records >= 0) {
            const QJsonDocument exported =
                QJsonDocument::fromJson(QByteArray::fromStdString(r.out));
            EXPECT_EQ(exported.array().size(), c.records) << r.out;
        }
    }
}

}  // namespace
}  // namespace vexlon::test
