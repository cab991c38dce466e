// Store and forward against a PostgreSQL server the test starts itself: the server goes away
// in the middle of 200 runs and comes back, and the central table ends holding exactly the
// journal's records, each once, in journal order.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "cli_process.h"
#include "pg_server.h"
#include "sim_process.h"
#include "target/object_file.h"

namespace vexlon::test {
namespace {

TEST(Forwarding, ServerAwayInTheMiddleOfTwoHundredRunsLosesAndDoublesNothing) {
    PgServer pg;
    ASSERT_TRUE(pg.Problem().isEmpty()) << pg.Problem().toStdString();
    SimProcess sim({"--units", "1"});
    ASSERT_TRUE(sim.Ready());
    QTemporaryDir dir;
    std::vector<std::uint8_t> image(0x10000, 0x5A);
    ASSERT_TRUE(SavInOffstBinaryToHexFileRT(dir.filePath("image.hex").toStdString(), image.data(),
                                            0, 0, 0x0FFF));
    const QStringList args = {"auto",
                              "--chip",
                              "LKS32MC088R8Tx",
                              "--file",
                              "image.hex",
                              "--serial-table",
                              QString::fromStdString(sim.TablePath()),
                              "--station",
                              "line-1",
                              "--records-url",
                              pg.Url()};
    constexpr int kRuns = 200;
    int waiting = 0;
    for (int run = 1; run <= kRuns; ++run) {
        if (run == 70) {
            ASSERT_TRUE(pg.Stop());
        }
        if (run == 140) {
            ASSERT_TRUE(pg.Start());
        }
        const CliRun r = RunCli(args, dir.path());
        ASSERT_EQ(r.exitCode, 0) << "run " << run << ": " << r.err;
        if (r.err.find("wait for the central database") != std::string::npos) ++waiting;
    }
    EXPECT_GT(waiting, 0) << "no run saw the server away";
    const CliRun backlog = RunCli({"records", "--backlog"}, dir.path());
    EXPECT_EQ(backlog.out, "0 record(s) not yet shipped to the central database\n");
    EXPECT_EQ(pg.Psql("SELECT count(*), count(DISTINCT station_seq), min(station_seq), "
                      "max(station_seq) FROM results WHERE station = 'line-1'"),
              QString("%1|%1|1|%1").arg(kRuns));
    // Central order follows the journal's.
    EXPECT_EQ(pg.Psql("SELECT count(*) FROM (SELECT station_seq, row_number() OVER (ORDER BY "
                      "seq) AS n FROM results) o WHERE o.station_seq <> o.n"),
              "0");
    // The queries read the central database the same way.
    const CliRun y = RunCli({"yield", "--records-url", pg.Url()}, dir.path());
    EXPECT_NE(y.out.find("parts 200  good 200  failed 0"), std::string::npos) << y.out << y.err;
}

// The failure that held its channel is marked so in the central table too.
TEST(Forwarding, TheHeldMarkIsShipped) {
    PgServer pg;
    ASSERT_TRUE(pg.Problem().isEmpty()) << pg.Problem().toStdString();
    SimProcess sim({"--units", "1", "--fault", "1:status:0x2C@program-main"});
    ASSERT_TRUE(sim.Ready());
    QTemporaryDir dir;
    std::vector<std::uint8_t> image(0x10000, 0x5A);
    ASSERT_TRUE(SavInOffstBinaryToHexFileRT(dir.filePath("image.hex").toStdString(), image.data(),
                                            0, 0, 0x0FFF));
    const QStringList args = {"auto",
                              "--chip",
                              "LKS32MC088R8Tx",
                              "--file",
                              "image.hex",
                              "--serial-table",
                              QString::fromStdString(sim.TablePath()),
                              "--station",
                              "line-1",
                              "--hold-after",
                              "2",
                              "--records-url",
                              pg.Url()};
    for (int run = 1; run <= 2; ++run) {
        const CliRun r = RunCli(args, dir.path());
        ASSERT_EQ(r.exitCode, 1) << "run " << run << ": " << r.err;
    }
    EXPECT_EQ(pg.Psql("SELECT string_agg(held::text, '' ORDER BY station_seq) FROM results"), "01");
}

}  // namespace
}  // namespace vexlon::test
