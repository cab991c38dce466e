// Store and forward against a PostgreSQL server the test starts itself: the server goes away
// in the middle of many runs and comes back, and the central table ends holding exactly the
// journal's records, each once, in journal order. Through a relay the server also fails as
// networks and servers do: a lost answer to a commit, a batch cut, a server that stops answering.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cctype>
#include <functional>

#include "cli_fixture.h"
#include "cli_process.h"
#include "pg_relay.h"
#include "pg_server.h"
#include "sim_process.h"
#include "target/object_file.h"
#include "test_rounds.h"

namespace vexlon::test {
namespace {

// Saves the 4-KB image the runs here program as image.hex in the folder.
bool SaveImage(const QTemporaryDir& dir) {
    std::vector<std::uint8_t> image(0x10000, 0x5A);
    return SavInOffstBinaryToHexFileRT(dir.filePath("image.hex").toStdString(), image.data(), 0, 0,
                                       0x0FFF);
}

// An automatic run of station line-1 on the simulated unit that ships its records to the
// central database at url (none: the journal only); the extra options come before the address.
QStringList LineOneRun(const SimProcess& sim, const QString& url, const QStringList& extra = {}) {
    QStringList args = QStringList{"auto",
                                   "--chip",
                                   "LKS32MC088R8Tx",
                                   "--file",
                                   "image.hex",
                                   "--serial-table",
                                   QString::fromStdString(sim.TablePath()),
                                   "--station",
                                   "line-1"} +
                       extra;
    if (!url.isEmpty()) args << "--records-url" << url;
    return args;
}

TEST(Forwarding, ServerAwayInTheMiddleOfManyRunsLosesAndDoublesNothing) {
    PgServer pg;
    ASSERT_TRUE(pg.Problem().isEmpty()) << pg.Problem().toStdString();
    SimProcess sim({"--units", "1"});
    ASSERT_TRUE(sim.Ready());
    QTemporaryDir dir;
    ASSERT_TRUE(SaveImage(dir));
    const QStringList args = LineOneRun(sim, pg.Url());
    constexpr int kRuns = Rounds(200, 60);
    int waiting = 0;
    for (int run = 1; run <= kRuns; ++run) {
        if (run == kRuns * 7 / 20) {
            ASSERT_TRUE(pg.Stop());
        }
        if (run == kRuns * 7 / 10) {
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
    const std::string parts = std::to_string(kRuns);
    EXPECT_NE(y.out.find("parts " + parts + "  good " + parts + "  failed 0"), std::string::npos)
        << y.out << y.err;
}

// The central database counts parts as the journal does: a channel whose every part was good
// is at 100 % there too, beside its downloads, checks, reads and an interruption.
TEST(Forwarding, TheCentralYieldCountsPartsAlone) {
    PgServer pg;
    ASSERT_TRUE(pg.Problem().isEmpty()) << pg.Problem().toStdString();
    SimProcess sim(kPartsDayUnit);
    ASSERT_TRUE(sim.Ready());
    QTemporaryDir dir;
    ASSERT_TRUE(SaveImage(dir));
    EXPECT_EQ(
        PartsDay(sim, dir.path(), "image.hex", {"--station", "line-1", "--records-url", pg.Url()}),
        (std::vector<int>{0, 0, 0, 0, 1, 0, 130}));
    // One more read ships whatever the interrupted run left in the journal, once the unit has
    // sent the late answer of the interrupted blank check and answers again.
    const QStringList read = {"read-id",
                              "--chip",
                              "LKS32MC088R8Tx",
                              "--serial-table",
                              QString::fromStdString(sim.TablePath()),
                              "--station",
                              "line-1",
                              "--records-url",
                              pg.Url()};
    CliRun r;
    for (int attempt = 0; attempt < 10 && r.exitCode != 0; ++attempt)
        r = RunCli(read, dir.path(), 60000);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Every record of the day is central: a download, three good parts, a failed blank
    // check, an interruption, and reads.
    ASSERT_EQ(pg.Psql("SELECT count(*) FILTER (WHERE command <> 'read-id'), "
                      "count(*) FILTER (WHERE command = 'auto' AND result = 'ok'), "
                      "count(*) FILTER (WHERE result = 'interrupted'), "
                      "count(*) FILTER (WHERE command = 'read-id') >= 2 FROM results"),
              "6|3|1|t");
    const CliRun y = RunCli({"yield", "--records-url", pg.Url()}, dir.path());
    EXPECT_EQ(y.exitCode, 0) << y.err;
    EXPECT_NE(y.out.find("parts 3  good 3  failed 0  yield per attempt 100.00%"), std::string::npos)
        << y.out << y.err;
    EXPECT_EQ(y.out.find("parts 4"), std::string::npos) << y.out;
    // The pace is read from the central records as well, by the same query, parts alone.
    for (const char* line : {"  parts per hour in the last 15 minutes 12.0  (3 parts times 4)\n",
                             "  station line-1  channel 1  parts 3  mean operation "})
        EXPECT_NE(y.out.find(line), std::string::npos) << line << y.out;
}

// The failure that held its channel is marked so in the central table too.
TEST(Forwarding, TheHeldMarkIsShipped) {
    PgServer pg;
    ASSERT_TRUE(pg.Problem().isEmpty()) << pg.Problem().toStdString();
    SimProcess sim({"--units", "1", "--fault", "1:status:0x2C@program-main"});
    ASSERT_TRUE(sim.Ready());
    QTemporaryDir dir;
    ASSERT_TRUE(SaveImage(dir));
    const QStringList args = LineOneRun(sim, pg.Url(), {"--hold-after", "2"});
    for (int run = 1; run <= 2; ++run) {
        const CliRun r = RunCli(args, dir.path());
        ASSERT_EQ(r.exitCode, 1) << "run " << run << ": " << r.err;
    }
    EXPECT_EQ(pg.Psql("SELECT string_agg(held::text, '' ORDER BY station_seq) FROM results"), "01");
}

// The central database is away: the tool's download is not held up, and it ends telling that
// the start value it downloaded could not be checked against other stations.
TEST(Forwarding, AStartValueThatCouldNotBeCheckedIsTold) {
    SimProcess sim({"--units", "2"});
    ASSERT_TRUE(sim.Ready());
    QTemporaryDir dir;
    ASSERT_TRUE(SaveImage(dir));
    const CliRun r =
        RunCli({"download", "--chip", "LKS32MC088R8Tx", "--file", "image.hex", "--serial-table",
                QString::fromStdString(sim.TablePath()), "--sn-start", "0x200", "--records-url",
                "postgresql://127.0.0.1:1/records?user=line"},
               dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Serial-number start value 0x00000200 downloaded here could not be "
                         "checked: central database away."),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("warning: 1 serial-number start value(s) downloaded here could not be "
                         "checked: central database away."),
              std::string::npos)
        << r.err;
}

// Two stations, each with its own journal, on one central database: a serial-number start value
// of the job that one station downloaded to its units is told when the other downloads it too,
// and only then. The station names carry the characters a batch's encoding must keep.
TEST(Forwarding, AStartValueAnotherStationDownloadedIsReported) {
    PgServer pg;
    ASSERT_TRUE(pg.Problem().isEmpty()) << pg.Problem().toStdString();
    SimProcess sim({"--units", "1"});
    ASSERT_TRUE(sim.Ready());
    QTemporaryDir first, second;
    for (const QTemporaryDir* dir : {&first, &second})
        ASSERT_TRUE(SaveImage(*dir));
    const auto run = [&](const QTemporaryDir& dir, const QString& station, const QString& sn) {
        return RunCli({"download", "--chip", "LKS32MC088R8Tx", "--file", "image.hex",
                       "--serial-table", QString::fromStdString(sim.TablePath()), "--sn-start", sn,
                       "--station", station, "--records-url", pg.Url(), "--json"},
                      dir.path());
    };
    const QString stationA = R"(line "1", {a})";
    const QString stationB = R"(line\2)";
    struct Step {
        const QTemporaryDir& dir;
        QString station;
        QString serialStart;
        QString duplicateOf;  // the station told as having downloaded it first, if any
        const char* serial;   // the start value told
    };
    const std::vector<Step> steps = {
        {first, stationA, "0x100", {}, nullptr},
        // The start value the first station downloaded: told, and the run fails.
        {second, stationB, "0x100", stationA, "0x00000100"},
        // Another one, which no one else downloaded: nothing to tell.
        {second, stationB, "0x101", {}, nullptr},
        // The first station downloads the value the second one took.
        {first, stationA, "0x101", stationB, "0x00000101"},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        SCOPED_TRACE("step " + std::to_string(i + 1));
        const CliRun r = run(step.dir, step.station, step.serialStart);
        const bool duplicate = !step.duplicateOf.isEmpty();
        EXPECT_EQ(r.exitCode, duplicate ? 1 : 0) << r.out << r.err;
        const std::string flag =
            std::string("\"duplicateSerials\":") + (duplicate ? "true" : "false");
        EXPECT_NE(r.out.find(flag), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("was also downloaded to units") != std::string::npos, duplicate)
            << r.out;
        if (duplicate) {
            const std::string line = "Serial-number start value " + std::string(step.serial) +
                                     " of serial space \"|LKS32MC088R8Tx|00FFFFFF|4|be\" was also "
                                     "downloaded to units "
                                     "at station " +
                                     step.duplicateOf.toStdString() + " at ";
            EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
        }
        EXPECT_EQ(
            r.err.find("warning: 1 serial-number start value(s) downloaded here had already "
                       "been downloaded to units at another station in the same serial space") !=
                std::string::npos,
            duplicate)
            << r.err;
    }
    // Each journal's records are in the central database under its station's name, as they
    // were written.
    EXPECT_EQ(pg.Psql("SELECT station, station_seq, serial_start FROM results ORDER BY seq"),
              stationA + "|1|256\n" + stationB + "|1|256\n" + stationB + "|2|257\n" + stationA +
                  "|2|257");
}

// A station of one simulated unit whose records reach the test's server through a relay, with
// runs recorded before it had a central database, so that its first batch holds several.
class RelayedStation : public ::testing::Test {
  protected:
    PgServer pg;
    PgRelay relay{pg.SocketFolder()};
    SimProcess sim{{"--units", "1"}};
    QTemporaryDir dir;

    void RecordLocally(int runs) {
        ASSERT_TRUE(pg.Problem().isEmpty()) << pg.Problem().toStdString();
        ASSERT_TRUE(relay.Running());
        ASSERT_TRUE(sim.Ready());
        ASSERT_TRUE(SaveImage(dir));
        for (int run = 1; run <= runs; ++run) {
            const CliRun r = RunCli(LineOneRun(sim, {}), dir.path());
            ASSERT_EQ(r.exitCode, 0) << "run " << run << ": " << r.err;
        }
    }
};

// The central database commits a batch, but its answer never reaches the station: the
// forwarder must take the batch as failed, connect again and send it again, and the central key
// keeps every record once.
TEST_F(RelayedStation, ABatchWhoseCommitAnswerWasLostIsSentAgainAndKeptOnce) {
    RecordLocally(3);
    if (HasFatalFailure()) return;
    relay.Arm(PgRelay::Fault::DropCommitAnswer);
    for (int run = 4; run <= 5; ++run) {
        const CliRun r = RunCli(LineOneRun(sim, relay.Url(pg.User())), dir.path());
        ASSERT_EQ(r.exitCode, 0) << "run " << run << ": " << r.err;
    }
    EXPECT_EQ(relay.Counts().commitAnswersDropped, 1) << relay.Trace();
    EXPECT_EQ(RunCli({"records", "--backlog"}, dir.path()).out,
              "0 record(s) not yet shipped to the central database\n");
    EXPECT_EQ(pg.Psql("SELECT count(*), count(DISTINCT station_seq), min(station_seq), "
                      "max(station_seq) FROM results WHERE station = 'line-1'")
                  .toStdString(),
              "5|5|1|5");
}

// What a run tells of records left for the central database, as the last thing it writes:
// how many (0 when it tells of none, -1 when it tells it in another form) and why.
struct LeftForCentral {
    int records = 0;
    std::string reason;
};

LeftForCentral LeftIn(const std::string& err) {
    const std::string front = "vexlon-cli: ";
    const std::string middle = " record(s) wait for the central database (";
    const std::string back = "); the next run with --records-url ships them\n";
    const std::size_t at = err.rfind(front);
    const bool ends =
        err.size() >= back.size() && err.compare(err.size() - back.size(), back.size(), back) == 0;
    if (at != std::string::npos && ends) {
        const std::size_t digits = at + front.size();
        std::size_t end = digits;
        while (end < err.size() && std::isdigit(static_cast<unsigned char>(err[end])))
            ++end;
        const std::size_t reason = end + middle.size();
        if (end > digits && err.compare(end, middle.size(), middle) == 0 &&
            reason <= err.size() - back.size())
            return {std::stoi(err.substr(digits, end - digits)),
                    err.substr(reason, err.size() - back.size() - reason)};
    }
    return {err.find("central database") == std::string::npos ? 0 : -1, {}};
}

// The ways a central database fails under a station: a connection cut in the middle of a batch,
// a server that takes connections and never answers, one that stops answering in the middle of
// a batch. Every run ends by itself and tells exactly what is left for the central database;
// once the server answers again, the next run ships it all, each record once.
TEST_F(RelayedStation, RunsEndAndTellWhatWaitsWhateverTheServerDoesAndOnceItIsBackAllArriveOnce) {
    RecordLocally(2);
    if (HasFatalFailure()) return;
    using Fault = PgRelay::Fault;
    struct Step {
        const char* what;
        std::function<void()> relayFromNow;
        int left;            // records the run leaves; -1: either none or all, as the cut falls
        const char* reason;  // told with them, when it is the program's own
    };
    const std::vector<Step> steps = {
        // Cut while the run goes on, the batch is sent again at once; in the run's last moment,
        // it is left for the next run.
        {"a batch cut", [&] { relay.Arm(Fault::Cut); }, -1, nullptr},
        {"passing", [] {}, 0, nullptr},
        // Waited for as long as a connection may take, and left.
        {"a server that never answers", [&] { relay.Stall(); }, 1, nullptr},
        {"a server that stops answering in a batch",
         [&] {
             relay.Pass();
             relay.Arm(Fault::Stall);
         },
         2, "the central database stopped answering"},
        {"the server back", [&] { relay.Pass(); }, 0, nullptr},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.relayFromNow();
        const CliRun r = RunCli(LineOneRun(sim, relay.Url(pg.User())), dir.path());
        ASSERT_TRUE(r.finished) << r.err << relay.Trace();
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const LeftForCentral left = LeftIn(r.err);
        // What the run tells is what the journal says is not shipped.
        const CliRun backlog = RunCli({"records", "--backlog"}, dir.path());
        EXPECT_EQ(backlog.out, std::to_string(left.records) +
                                   " record(s) not yet shipped to the central database\n")
            << r.err;
        if (step.left >= 0) {
            EXPECT_EQ(left.records, step.left) << r.err;
        } else {
            EXPECT_TRUE(left.records == 0 || left.records == 3) << r.err;
        }
        if (step.reason) {
            EXPECT_EQ(left.reason, step.reason);
        }
    }
    const PgRelay::Seen seen = relay.Counts();
    EXPECT_EQ(seen.cuts, 1) << relay.Trace();
    EXPECT_EQ(seen.stalls, 2) << relay.Trace();
    EXPECT_EQ(pg.Psql("SELECT count(*), count(DISTINCT station_seq), min(station_seq), "
                      "max(station_seq) FROM results WHERE station = 'line-1'")
                  .toStdString(),
              "7|7|1|7");
}

}  // namespace
}  // namespace vexlon::test

namespace vexlon::test {
namespace {

int Occurrences(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// The link's TLS as the address asks for it: verified against the server's own certificate it
// ships and says nothing of it; asked for from a server without TLS it ships nothing, and the
// records wait; without sslmode it still ships, and says once that the link is not verified.
TEST(ForwardingTls, TheAddressDecidesTheLinksTlsAndWhatIsNotShippedWaits) {
    PgServer tls;
    ASSERT_TRUE(tls.Problem().isEmpty()) << tls.Problem().toStdString();
    ASSERT_TRUE(tls.ServeTls()) << tls.Problem().toStdString();
    PgServer plain;
    ASSERT_TRUE(plain.Problem().isEmpty()) << plain.Problem().toStdString();
    PgRelay relay(plain.SocketFolder());
    ASSERT_TRUE(relay.Running());
    SimProcess sim({"--units", "1"});
    ASSERT_TRUE(sim.Ready());
    QTemporaryDir verified, refused;
    for (const QTemporaryDir* dir : {&verified, &refused})
        ASSERT_TRUE(SaveImage(*dir));
    const std::string notVerified = "is not verified TLS";
    const QString verifyFull = QString(
                                   "postgresql://%1@127.0.0.1:%2/records?sslmode=verify-full"
                                   "&sslrootcert=%3")
                                   .arg(tls.User())
                                   .arg(tls.TlsPort())
                                   .arg(tls.RootCertificate());
    const CliRun shipped = RunCli(LineOneRun(sim, verifyFull), verified.path());
    ASSERT_TRUE(shipped.finished) << shipped.err;
    EXPECT_EQ(shipped.exitCode, 0) << shipped.err;
    EXPECT_EQ(shipped.err.find("wait for the central database"), std::string::npos) << shipped.err;
    EXPECT_EQ(shipped.err.find(notVerified), std::string::npos) << shipped.err;
    EXPECT_EQ(tls.Psql("SELECT count(*) FROM results WHERE station = 'line-1'").toStdString(), "1");

    const CliRun required =
        RunCli(LineOneRun(sim, relay.Url(plain.User()) + "&sslmode=require"), refused.path());
    ASSERT_TRUE(required.finished) << required.err;
    EXPECT_EQ(required.exitCode, 0) << required.err;
    EXPECT_NE(required.err.find("1 record(s) wait for the central database"), std::string::npos)
        << required.err;
    EXPECT_EQ(Occurrences(required.err, "sslmode=require checks no certificate"), 1)
        << required.err;
    // Not even the central tables were made.
    EXPECT_EQ(plain.Psql("SELECT to_regclass('results') IS NULL").toStdString(), "t");

    const CliRun unverified = RunCli(LineOneRun(sim, relay.Url(plain.User())), refused.path());
    ASSERT_TRUE(unverified.finished) << unverified.err;
    EXPECT_EQ(unverified.exitCode, 0) << unverified.err;
    EXPECT_EQ(Occurrences(unverified.err, notVerified), 1) << unverified.err;
    EXPECT_EQ(RunCli({"records", "--backlog"}, refused.path()).out,
              "0 record(s) not yet shipped to the central database\n");
    EXPECT_EQ(plain.Psql("SELECT count(*) FROM results WHERE station = 'line-1'").toStdString(),
              "2");
}

}  // namespace
}  // namespace vexlon::test
