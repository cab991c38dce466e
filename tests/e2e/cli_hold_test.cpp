// Channels held after repeated failures across vexlon-cli runs against vexlon-sim: the journal
// remembers the failures in a row, a held channel is passed over while the others run, and
// `release` brings it back. Also the journal's count itself, over a table of histories.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "cli_fixture.h"
#include "records/journal_schema.h"
#include "records/journal_store.h"

namespace vexlon::test {
namespace {

class CliHold : public Cli {
  protected:
    QStringList AutoArgs() const {
        return {"auto",      "--chip", kPart,    "--file",       File("image.hex"),
                "--station", "line-3", "--json", "--hold-after", "2"};
    }
    QJsonObject Channel(const CliRun& r, int unit) { return ChannelByDevice(r.json, Device(unit)); }
    // The held flags of the channel's results in the journal, in order.
    QString HeldColumn(int channel) {
        QString flags;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "check");
            db.setDatabaseName(File("production.sqlite3"));
            if (db.open()) {
                QSqlQuery q(db);
                q.prepare("SELECT held FROM results WHERE channel = ? ORDER BY seq");
                q.addBindValue(channel);
                q.exec();
                while (q.next())
                    flags += q.value(0).toString();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase("check");
        return flags;
    }
};

TEST_F(CliHold, TwoFailuresHoldTheChannelForTheNextRunUntilItIsReleased) {
    StartSim({"--units", "3", "--fault", "2:status:0x2C@program-main"});
    ASSERT_FALSE(WriteImage("image.hex").isEmpty());

    CliRun r = Run(AutoArgs(), 60000);
    ASSERT_TRUE(r.finished) << r.err;
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(Channel(r, 2)["result"].toString(), "failed");
    EXPECT_FALSE(Channel(r, 2)["held"].toBool());
    // Channels follow the sorted port names, and a busy machine hands out terminal numbers
    // that sort in any order: the failing unit's channel is the one the run named.
    const int ch = Channel(r, 2)["channel"].toInt();
    ASSERT_GE(ch, 1);
    ASSERT_LE(ch, 3);
    const std::string channel = " Channel " + std::to_string(ch) + ": ";

    r = Run(AutoArgs(), 60000);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_TRUE(Has(r.out, channel + "held after 2 failures in a row")) << r.out;
    EXPECT_EQ(Channel(r, 2)["result"].toString(), "failed");
    EXPECT_TRUE(Channel(r, 2)["held"].toBool());
    EXPECT_EQ(HeldColumn(ch), "01");

    // The third run passes that channel over and still programs the other two.
    r = Run(AutoArgs(), 60000);
    EXPECT_EQ(r.exitCode, 6) << r.err;
    EXPECT_TRUE(Has(r.out, channel + "held, passed over")) << r.out;
    EXPECT_TRUE(Has(r.err, "channel " + std::to_string(ch))) << r.err;
    EXPECT_EQ(Channel(r, 2)["result"].toString(), "held");
    EXPECT_TRUE(Channel(r, 2)["held"].toBool());
    EXPECT_EQ(Channel(r, 1)["result"].toString(), "ok");
    EXPECT_EQ(Channel(r, 3)["result"].toString(), "ok");
    EXPECT_EQ(Channel(r, 2)["channel"].toInt(), ch);
    EXPECT_EQ(r.json["totals"].toObject()["started"].toInt(), 2);
    EXPECT_EQ(r.json["totals"].toObject()["held"].toInt(), 1);
    EXPECT_EQ(HeldColumn(ch), "01");  // a channel passed over programs no part and makes no record

    // Another station's release is not this one's, nor is a release of a channel or socket that
    // is not held: each says so, leaves the journal as it was, and ends with the refusal's code.
    const QString socket = Channel(r, 2)["port"].toString();  // the simulator's units: the port
    const QString other = QString::number(ch % 3 + 1);
    struct Refused {
        QStringList args;
        std::string says;
    };
    for (const Refused& c : std::vector<Refused>{
             {{QString::number(ch), "--station", "line-4"}, "nothing held"},
             {{socket, "--station", "line-4"}, "never held at this station"},
             {{other, "--station", "line-3"}, "): not held"},
             {{"/dev/no-such-socket", "--station", "line-3"}, "never held at this station"}}) {
        const CliRun rel = Run(QStringList{"release"} + c.args);
        EXPECT_EQ(rel.exitCode, 4) << c.args.join(' ').toStdString() << rel.err;
        EXPECT_TRUE(Has(rel.err, c.says)) << rel.err;
    }
    r = Run(AutoArgs(), 60000);
    EXPECT_EQ(r.exitCode, 6) << r.err;

    // Released by its socket, as the JSON and the journal name it.
    CliRun rel = Run({"release", socket, "--station", "line-3"});
    EXPECT_EQ(rel.exitCode, 0) << rel.err;
    EXPECT_TRUE(Has(rel.out, channel + "released")) << rel.out;
    rel = Run({"release", QString::number(ch), "--station", "line-3"});
    EXPECT_EQ(rel.exitCode, 4) << rel.err;
    EXPECT_TRUE(
        Has(rel.err, "Channel " + std::to_string(ch) + " (" + socket.toStdString() + "): not held"))
        << rel.err;
    r = Run(AutoArgs(), 60000);
    EXPECT_EQ(r.exitCode, 1) << r.err;  // it runs again, and fails again: one in a row
    EXPECT_EQ(Channel(r, 2)["result"].toString(), "failed");
    EXPECT_FALSE(Channel(r, 2)["held"].toBool());

    // Without --hold-after nothing is held.
    QStringList plain = AutoArgs();
    plain.removeLast();
    plain.removeLast();
    r = Run(plain, 60000);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(Channel(r, 2)["result"].toString(), "failed");
}

TEST_F(CliHold, BadReleaseAndHoldOptionsAreRefused) {
    for (const QStringList& args :
         {QStringList{"release"}, QStringList{"release", "9"}, QStringList{"release", "0"},
          QStringList{"release", "x", "y"}, QStringList{"release", "2", "--no-records"},
          QStringList{"auto", "--hold-after", "1"}, QStringList{"auto", "--hold-after", "21"},
          QStringList{"auto", "--hold-after", "3", "--no-records"}}) {
        const CliRun r = Run(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString() << r.err;
    }
}

// A history of one station's journal, written in order.
struct Entry {
    const char* result;  // "release" for a release of the socket
    const char* command = "auto";
    const char* station = "s1";
    int channel = 1;
    bool offline = false;
    const char* socket = "A1";
    bool held = false;
};

void WriteHistory(records::JournalStore& store, const std::vector<Entry>& history) {
    std::vector<records::JournalEntry> entries;
    for (const Entry& e : history) {
        records::JournalEntry j;
        j.isRelease = std::string(e.result) == "release";
        j.record.station = e.station;
        j.record.channel = e.channel;
        j.record.port = "/dev/ttyUSB" + std::to_string(e.channel - 1);
        j.record.socket = e.socket;
        j.record.command = e.command;
        j.record.offline = e.offline;
        j.record.held = e.held;
        const std::string r = e.result;
        j.record.result = r == "ok"            ? RecordResult::Good
                          : r == "timeout"     ? RecordResult::TimedOut
                          : r == "hangup"      ? RecordResult::HungUp
                          : r == "interrupted" ? RecordResult::Interrupted
                                               : RecordResult::Failed;
        entries.push_back(j);
    }
    QString error;
    ASSERT_TRUE(store.Write(entries, &error)) << error.toStdString();
}

// The count the journal gives for socket A1 of station s1. Channels are numbered anew by each
// search: a socket keeps its count when its unit comes up on another channel, and another
// socket on its channel says nothing about it.
TEST(JournalHold, FailuresInARowSinceTheLastGoodPartOrRelease) {
    struct Case {
        const char* name;
        std::vector<Entry> history;
        int expected;
    };
    const std::vector<Case> cases = {
        {"empty", {}, 0},
        {"failures", {{"ng"}, {"timeout"}, {"hangup"}}, 3},
        {"good resets", {{"ng"}, {"ng"}, {"ok"}, {"ng"}}, 1},
        {"interruption skipped", {{"ng"}, {"interrupted"}, {"ng"}}, 2},
        {"release resets", {{"ng"}, {"ng"}, {"release"}, {"ng"}}, 1},
        {"release last", {{"ng"}, {"ng"}, {"release"}}, 0},
        {"socket moved channel", {{"ng"}, {"ng", "auto", "s1", 3}, {"ng", "auto", "s1", 2}}, 3},
        {"other socket on the channel", {{"ng"}, {"ok", "auto", "s1", 1, false, "B7"}, {"ng"}}, 2},
        {"other socket's release", {{"ng"}, {"release", "auto", "s1", 1, false, "B7"}, {"ng"}}, 2},
        {"other station", {{"ng"}, {"ok", "auto", "s2"}, {"release", "auto", "s2"}, {"ng"}}, 2},
        {"reads and blank checks", {{"ng"}, {"ok", "read-id"}, {"ok", "blank-check"}}, 1},
        {"failed reads and blank checks",
         {{"ok"},
          {"ng", "blank-check"},
          {"timeout", "read-memory"},
          {"ng", "read-id"},
          {"ng", "read-option-bytes"},
          {"ng", "download"}},
         0},
        {"offline reports", {{"ng"}, {"ok", "offline", "s1", 1, true}}, 1},
        {"program counts", {{"ng", "program"}, {"ng", "verify"}}, 2},
        {"limit", {{"ng"}, {"ng"}, {"ng"}, {"ng"}, {"ng"}}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        records::JournalStore store;
        QString error;
        ASSERT_TRUE(store.Open(dir.filePath("j.sqlite3"), &error)) << error.toStdString();
        WriteHistory(store, c.history);
        const auto n = store.FailuresInRow("s1", "A1", 4, &error);
        ASSERT_TRUE(n.has_value()) << error.toStdString();
        EXPECT_EQ(*n, c.expected);
    }
}

// Whether station s1 holds socket A1, as `release` asks, and the channel of the failure that
// held it.
TEST(JournalHold, HeldUntilReleasedAtThatStation) {
    struct Case {
        const char* name;
        std::vector<Entry> history;
        bool held;
        bool everHeld;
        int channel;
    };
    const Entry heldOn3{"ng", "auto", "s1", 3, false, "A1", true};
    const std::vector<Case> cases = {
        {"never", {{"ng"}, {"ng"}}, false, false, 0},
        {"held", {{"ng"}, heldOn3}, true, true, 3},
        {"released", {heldOn3, {"release"}}, false, true, 3},
        {"held again",
         {heldOn3, {"release"}, {"ng", "auto", "s1", 5, false, "A1", true}},
         true,
         true,
         5},
        {"other socket held", {{"ng", "auto", "s1", 3, false, "B7", true}}, false, false, 0},
        {"other station held", {{"ng", "auto", "s2", 3, false, "A1", true}}, false, false, 0},
        {"other station's release", {heldOn3, {"release", "auto", "s2"}}, true, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        records::JournalStore store;
        QString error;
        ASSERT_TRUE(store.Open(dir.filePath("j.sqlite3"), &error)) << error.toStdString();
        WriteHistory(store, c.history);
        const auto hold = store.HoldOf("s1", "A1", &error);
        ASSERT_TRUE(hold.has_value()) << error.toStdString();
        EXPECT_EQ(hold->held, c.held);
        EXPECT_EQ(hold->everHeld, c.everHeld);
        EXPECT_EQ(hold->channel, c.everHeld ? c.channel : 0);
    }
}

// The hold's count reads its own index, never the whole history of the socket; a query that
// says the part condition another way would scan and sort instead.
TEST(JournalHold, TheCountSeeksTheHoldIndex) {
    QTemporaryDir dir;
    records::JournalStore store;
    QString error;
    ASSERT_TRUE(store.Open(dir.filePath("j.sqlite3"), &error)) << error.toStdString();
    QSqlQuery q(store.Db());
    ASSERT_TRUE(q.prepare("EXPLAIN QUERY PLAN " + records::FailuresInRowSql()));
    for (const QVariant& v :
         {QVariant("s"), QVariant("a"), QVariant("s"), QVariant("a"), QVariant(3)})
        q.addBindValue(v);
    ASSERT_TRUE(q.exec());
    QString plan;
    while (q.next())
        plan += q.value(3).toString() + "\n";
    EXPECT_TRUE(plan.contains("USING INDEX results_hold")) << plan.toStdString();
    EXPECT_FALSE(plan.contains("TEMP B-TREE")) << plan.toStdString();
}

// A journal of the schema before holding (2) is read as it is and brought forward when it is
// opened for writing: its results keep their rows and are not held.
TEST(JournalHold, AJournalFromBeforeHoldingOpensAndMoves) {
    QTemporaryDir dir;
    const QString path = dir.filePath("j.sqlite3");
    QString error;
    {
        records::JournalStore store;
        ASSERT_TRUE(store.Open(path, &error)) << error.toStdString();
        records::JournalEntry e;
        e.record.station = "s1";
        e.record.channel = 1;
        e.record.command = "auto";
        e.record.result = RecordResult::Failed;
        ASSERT_TRUE(store.Write({e}, &error)) << error.toStdString();
        QSqlQuery q(store.Db());
        // Back to version 3: what the later versions added goes again.
        for (const char* sql :
             {"DROP INDEX results_hold", "DROP INDEX results_held",
              "ALTER TABLE results DROP COLUMN socket", "DROP TRIGGER unit_downloaded",
              "DROP TABLE unit_downloads", "DROP TABLE serial_spaces",
              "ALTER TABLE results DROP COLUMN serial_space",
              "ALTER TABLE results DROP COLUMN serial_big_endian",
              "ALTER TABLE results DROP COLUMN downloaded_ms",
              "ALTER TABLE results DROP COLUMN host_counter", "DROP TABLE journal_identity",
              "ALTER TABLE results DROP COLUMN host_version", "DROP TRIGGER results_counted",
              "DROP TABLE job_counts", "DROP INDEX results_by_job",
              "ALTER TABLE results DROP COLUMN held", "DROP TABLE releases",
              "UPDATE schema_version SET version = 3"})
            ASSERT_TRUE(q.exec(sql)) << sql;
    }
    {
        QSqlDatabase db;
        ASSERT_TRUE(records::OpenJournalForReading(db, path, "old", &error)) << error.toStdString();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("old");
    }
    records::JournalStore store;
    ASSERT_TRUE(store.Open(path, &error)) << error.toStdString();
    QSqlQuery q(store.Db());
    ASSERT_TRUE(q.exec("SELECT version FROM schema_version") && q.next());
    EXPECT_EQ(q.value(0).toInt(), records::kSchemaVersion);
    ASSERT_TRUE(q.exec("SELECT count(*), sum(held) FROM results") && q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
    EXPECT_EQ(q.value(1).toInt(), 0);
    EXPECT_EQ(store.FailuresInRow("s1", "", 3, &error).value_or(-1), 1);
}

// A journal from before sockets: a record's socket is its port, the best it knew, and a release
// frees the socket last seen on its channel before it, so a hold it had cleared stays cleared.
TEST(JournalHold, AJournalFromBeforeSocketsKeysByPort) {
    QTemporaryDir dir;
    const QString path = dir.filePath("j.sqlite3");
    QString error;
    {
        records::JournalStore store;
        ASSERT_TRUE(store.Open(path, &error)) << error.toStdString();
        // Channel 1 was on ttyUSB0 and held, released, then came up on ttyUSB1 and failed; the
        // journal's history on channel 2 (ttyUSB1) before is none of its business.
        WriteHistory(store, {{"ng", "auto", "s1", 2},
                             {"ng", "auto", "s1", 1, false, "", true},
                             {"release", "auto", "s1", 1},
                             {"ng", "auto", "s1", 2}});
        QSqlQuery q(store.Db());
        ASSERT_TRUE(q.exec("UPDATE results SET port = '/dev/ttyUSB9' WHERE seq = 3"));
        for (const char* sql :
             {"DROP INDEX results_hold", "DROP INDEX results_held", "DROP INDEX releases_by_socket",
              "ALTER TABLE results DROP COLUMN socket", "ALTER TABLE releases DROP COLUMN socket",
              "CREATE INDEX releases_by_channel ON releases (station, channel, after_seq)",
              "UPDATE schema_version SET version = 8"})
            ASSERT_TRUE(q.exec(sql)) << sql;
    }
    records::JournalStore store;
    ASSERT_TRUE(store.Open(path, &error)) << error.toStdString();
    QSqlQuery q(store.Db());
    ASSERT_TRUE(q.exec("SELECT group_concat(socket, ' ') FROM (SELECT socket FROM results "
                       "ORDER BY seq)") &&
                q.next());
    EXPECT_EQ(q.value(0).toString(), "/dev/ttyUSB1 /dev/ttyUSB0 /dev/ttyUSB9");
    ASSERT_TRUE(q.exec("SELECT socket FROM releases") && q.next());
    EXPECT_EQ(q.value(0).toString(), "/dev/ttyUSB0");
    EXPECT_FALSE(store.HoldOf("s1", "/dev/ttyUSB0", &error).value().held);
    EXPECT_EQ(store.FailuresInRow("s1", "/dev/ttyUSB0", 3, &error).value_or(-1), 0);
    EXPECT_EQ(store.FailuresInRow("s1", "/dev/ttyUSB1", 3, &error).value_or(-1), 1);
}

}  // namespace
}  // namespace vexlon::test
