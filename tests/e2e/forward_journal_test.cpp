// The forwarder inside one process, between the real journal writer and a PostgreSQL server the
// test starts: it lets go of the journal between its rounds, so the journal's write-ahead log is
// checkpointed and starts over while records keep coming; the shipped position it saves only
// moves forward; and a batch whose commit answer is lost, or that is cut in the middle, ends
// in the central database once, with its duplicate serial-number start values told once.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "core/record.h"
#include "pg_relay.h"
#include "pg_server.h"
#include "records/forwarder.h"
#include "records/journal_sink.h"
#include "records/journal_store.h"
#include "records/records_url.h"

namespace vexlon::test {
namespace {

using records::Forwarder;
using records::JournalSink;

bool Eventually(const std::function<bool()>& done, int limitMs = 30000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return done();
}

records::RecordsUrl UrlOf(const QString& text) {
    records::RecordsUrl url;
    QString error;
    EXPECT_TRUE(records::ParseRecordsUrl(text, url, &error)) << error.toStdString();
    return url;
}

// A good part of one job, programmed with the serial number given.
Record Part(const std::string& station, std::uint32_t serial) {
    Record r;
    r.station = station;
    r.endedMs = 1'800'000'000'000 + serial;
    r.startedMs = r.endedMs - 4000;
    r.command = "auto";
    r.channel = 1;
    r.port = "/dev/ttyUSB0";
    r.unitModel = "Vexlon200RNQ V3.2";
    r.job.partName = "LKS32MC088R8Tx";
    r.job.imageSha256 = std::string(64, 'a');
    r.job.settingsDigest = std::string(64, 'b');
    r.run.number = 1;
    r.run.startedMs = 1'800'000'000'000;
    r.run.command = "auto";
    r.serialOn = true;
    r.serialStart = serial;
    r.serialIncrement = 1;
    return r;
}

// A good download of one job's serial-number block, from the start value given.
Record Downloaded(const std::string& station, std::uint32_t serial) {
    Record r = Part(station, serial);
    r.command = r.run.command = "download";
    r.downloadedMs = r.endedMs;
    return r;
}

// A journal written by the program's own writer, one commit a call.
class Journal {
  public:
    explicit Journal(const QString& path) : path_(path) {
        QString error;
        started_ = sink_.Start(path, &error);
        EXPECT_TRUE(started_) << error.toStdString();
    }
    bool Started() const { return started_; }
    const QString& Path() const { return path_; }
    // Writes the parts in one commit; whether the journal took them.
    bool Write(const std::vector<Record>& parts) {
        const std::size_t before = sink_.Written();
        for (const Record& r : parts)
            sink_.Put(r);
        return Eventually([&] { return sink_.Written() == before + parts.size(); }) &&
               sink_.NotKept() == 0;
    }
    qint64 LastSeq() const { return sink_.LastWrittenSeq(); }

  private:
    QString path_;
    JournalSink sink_;
    bool started_ = false;
};

qint64 FileSize(const QString& path) {
    const QFileInfo info(path);
    return info.exists() ? info.size() : 0;
}

// The shipped position the journal keeps for the central database at url.
qint64 SavedPosition(const QString& journal, const records::RecordsUrl& url) {
    qint64 seq = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "position");
        db.setDatabaseName(journal);
        QSqlQuery q(db);
        if (db.open()) {
            q.prepare("SELECT seq FROM forwarded WHERE target = ?");
            q.addBindValue(records::ForwardTarget(url));
            if (q.exec() && q.next()) seq = q.value(0).toLongLong();
        }
        q = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase("position");
    return seq;
}

bool SavePosition(const QString& journal, const records::RecordsUrl& url, qint64 seq) {
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "position");
        db.setDatabaseName(journal);
        QSqlQuery q(db);
        if (db.open()) {
            q.prepare("INSERT OR REPLACE INTO forwarded (target, seq) VALUES (?, ?)");
            q.addBindValue(records::ForwardTarget(url));
            q.addBindValue(seq);
            ok = q.exec();
        }
        q = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase("position");
    return ok;
}

// Whether a checkpoint copies the whole write-ahead log into the journal and empties it: no
// other connection holds a read of it for longer than the busy time-out.
bool LogEmptied(const QString& journal) {
    bool emptied = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "checkpoint");
        db.setDatabaseName(journal);
        db.setConnectOptions("QSQLITE_BUSY_TIMEOUT=5000");
        QSqlQuery q(db);
        // Its columns: whether it was kept from finishing, the log's pages, the pages copied.
        emptied = db.open() && q.exec("PRAGMA wal_checkpoint(TRUNCATE)") && q.next() &&
                  q.value(0).toInt() == 0 && FileSize(journal + "-wal") == 0;
        q = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase("checkpoint");
    return emptied;
}

// While many small commits go into the journal and the forwarder ships each of them, the
// write-ahead log is checkpointed and begins again: its size stays near SQLite's checkpoint
// threshold (1000 pages) however many commits there are.
TEST(ForwardJournal, TheWriteAheadLogStaysBoundedWhileTheForwarderShips) {
    PgServer pg;
    ASSERT_TRUE(pg.Problem().isEmpty()) << pg.Problem().toStdString();
    QTemporaryDir dir;
    Journal journal(dir.filePath("production.sqlite3"));
    ASSERT_TRUE(journal.Started());
    const records::RecordsUrl url = UrlOf(pg.Url());
    Forwarder forwarder(journal.Path(), url);
    forwarder.Start();
    // Each commit adds some tens of KB to the log: without checkpoints that start it over it
    // would pass the bound several times.
    constexpr int kCommits = 600;
    constexpr qint64 kBound = 8 * 1024 * 1024;
    qint64 largest = 0;
    std::uint32_t serial = 0x1000;
    for (int i = 0; i < kCommits; ++i) {
        std::vector<Record> parts;
        for (int p = 0; p < 4; ++p)
            parts.push_back(Part("line-1", serial++));
        ASSERT_TRUE(journal.Write(parts)) << "commit " << i;
        forwarder.Wake();
        largest = std::max(largest, FileSize(journal.Path() + "-wal"));
    }
    EXPECT_TRUE(Eventually([&] { return forwarder.ShippedThrough() == journal.LastSeq(); }))
        << forwarder.LastError().toStdString();
    // Nor does the idle forwarder hold anything of it.
    EXPECT_TRUE(LogEmptied(journal.Path()));
    forwarder.Stop(std::chrono::seconds(10));
    EXPECT_LT(largest, kBound) << "the log grew to " << largest << " bytes";
    EXPECT_EQ(forwarder.LastError().toStdString(), "");
    EXPECT_EQ(pg.Psql("SELECT count(*) FROM results").toStdString(), std::to_string(4 * kCommits));
}

// While a batch waits on the central database, the forwarder holds nothing of the journal.
// Another forwarder of the same journal saves a newer position meanwhile: this one's older
// position, saved after it, does not take it back, and this one goes on from the newer one.
TEST(ForwardJournal, WhileABatchWaitsTheJournalIsFreeAndTheShippedPositionOnlyMovesForward) {
    PgServer pg;
    ASSERT_TRUE(pg.Problem().isEmpty()) << pg.Problem().toStdString();
    QTemporaryDir dir;
    Journal journal(dir.filePath("production.sqlite3"));
    ASSERT_TRUE(journal.Started());
    const records::RecordsUrl url = UrlOf(pg.Url());
    ASSERT_TRUE(journal.Write({Part("line-1", 1)}));
    {
        // Makes the central tables the lock below needs.
        Forwarder first(journal.Path(), url);
        first.Start();
        first.Stop(std::chrono::seconds(20));
        ASSERT_EQ(first.ShippedThrough(), 1) << first.LastError().toStdString();
    }
    ASSERT_TRUE(journal.Write({Part("line-1", 2), Part("line-1", 3)}));
    // The central runs are locked, so the next batch waits for them.
    QSqlDatabase lock = records::AddCentralConnection(url, "central-lock");
    {
        ASSERT_TRUE(lock.open()) << lock.lastError().text().toStdString();
        ASSERT_TRUE(lock.transaction());
        ASSERT_TRUE(QSqlQuery(lock).exec("LOCK TABLE runs IN ACCESS EXCLUSIVE MODE"));
        Forwarder stale(journal.Path(), url);
        stale.Start();
        EXPECT_TRUE(Eventually([&] {
            return pg.Psql("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock'")
                       .toStdString() == "1";
        }));
        ASSERT_TRUE(journal.Write({Part("line-1", 4), Part("line-1", 5)}));
        // Nothing of the journal is held while the batch waits.
        EXPECT_TRUE(LogEmptied(journal.Path()));
        // As a second program that shipped all five would have left it.
        ASSERT_TRUE(SavePosition(journal.Path(), url, 5));
        ASSERT_TRUE(lock.commit());
        EXPECT_TRUE(Eventually([&] { return stale.Shipped() >= 2; }));
        stale.Stop(std::chrono::seconds(20));
        EXPECT_EQ(stale.LastError().toStdString(), "");
        // What the other program shipped is not shipped again.
        EXPECT_EQ(stale.Shipped(), 2);
    }
    lock.close();
    lock = QSqlDatabase();
    QSqlDatabase::removeDatabase("central-lock");
    EXPECT_EQ(SavedPosition(journal.Path(), url), 5);
}

// A batch holding a start value another station downloaded, failed by the relay after its
// statements reached the server: sent again, it is held once centrally and its duplicate is told
// once, whatever the server did with the first try.
TEST(ForwardJournal, AFailedBatchIsSentAgainHeldOnceAndItsDuplicateToldOnce) {
    PgServer pg;
    ASSERT_TRUE(pg.Problem().isEmpty()) << pg.Problem().toStdString();
    struct Case {
        const char* what;
        PgRelay::Fault fault;
        std::function<int(const PgRelay::Seen&)> done;  // times the relay failed the batch
    };
    const std::vector<Case> cases = {
        {"the answer to the commit lost", PgRelay::Fault::DropCommitAnswer,
         [](const PgRelay::Seen& s) { return s.commitAnswersDropped; }},
        {"cut in the middle", PgRelay::Fault::Cut, [](const PgRelay::Seen& s) { return s.cuts; }},
    };
    std::uint32_t serial = 0x100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string station = std::string("line ") + c.what;
        // The other station downloaded the start value first.
        QTemporaryDir otherDir;
        Journal other(otherDir.filePath("production.sqlite3"));
        ASSERT_TRUE(other.Started());
        ASSERT_TRUE(other.Write({Downloaded("other " + station, serial)}));
        {
            Forwarder first(other.Path(), UrlOf(pg.Url()));
            first.Start();
            first.Stop(std::chrono::seconds(20));
            ASSERT_EQ(first.ShippedThrough(), 1) << first.LastError().toStdString();
        }
        QTemporaryDir dir;
        Journal journal(dir.filePath("production.sqlite3"));
        ASSERT_TRUE(journal.Started());
        ASSERT_TRUE(journal.Write({Downloaded(station, serial - 1), Downloaded(station, serial),
                                   Downloaded(station, serial + 1)}));
        PgRelay relay(pg.SocketFolder());
        ASSERT_TRUE(relay.Running());
        relay.Arm(c.fault);
        Forwarder forwarder(journal.Path(), UrlOf(relay.Url(pg.User())));
        forwarder.Start();
        EXPECT_TRUE(Eventually([&] { return forwarder.ShippedThrough() == 3; }))
            << forwarder.LastError().toStdString() << relay.Trace();
        forwarder.Stop(std::chrono::seconds(20));
        EXPECT_EQ(c.done(relay.Counts()), 1) << relay.Trace();
        const auto told = forwarder.TakeDuplicates();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].serial, serial);
        EXPECT_EQ(told[0].otherStation, "other " + station);
        EXPECT_EQ(pg.Psql(QString("SELECT count(*), count(DISTINCT station_seq), min(station_seq), "
                                  "max(station_seq) FROM results WHERE station = '%1'")
                              .arg(QString::fromStdString(station)))
                      .toStdString(),
                  "3|3|1|3");
        serial += 0x100;
    }
}

// One download run's records shipped in two batches (the writer had not yet the second unit's
// when the forwarder took the first): the start value another station had is told once. A
// later download run that hands the same start value out again is told again.
TEST(ForwardJournal, ADownloadShippedInTwoBatchesIsToldOnce) {
    PgServer pg;
    ASSERT_TRUE(pg.Problem().isEmpty()) << pg.Problem().toStdString();
    QTemporaryDir otherDir;
    Journal other(otherDir.filePath("production.sqlite3"));
    ASSERT_TRUE(other.Started());
    const std::string space = "line.vxp|LKS32MC088R8Tx|00FFFFFF|4|be";
    Record first = Downloaded("line 1", 0x100);
    first.serialSpace = space;
    ASSERT_TRUE(other.Write({first}));
    QTemporaryDir dir;
    Journal journal(dir.filePath("production.sqlite3"));
    ASSERT_TRUE(journal.Started());
    const auto unit = [&space](int channel, std::int64_t runStartedMs) {
        Record r = Downloaded("line 2", 0x100);
        r.serialSpace = space;
        r.channel = channel;
        r.run.startedMs = runStartedMs;
        r.endedMs = runStartedMs + channel;
        return r;
    };
    const auto ship = [&](const QString& path, qint64 through) {
        Forwarder forwarder(path, UrlOf(pg.Url()));
        forwarder.Start();
        forwarder.Stop(std::chrono::seconds(20));
        EXPECT_EQ(forwarder.ShippedThrough(), through) << forwarder.LastError().toStdString();
        return forwarder.TakeDuplicates().size();
    };
    EXPECT_EQ(ship(other.Path(), 1), 0u);
    const std::int64_t firstRun = 1'800'000'100'000;
    ASSERT_TRUE(journal.Write({unit(1, firstRun), unit(2, firstRun)}));
    EXPECT_EQ(ship(journal.Path(), 2), 1u);
    ASSERT_TRUE(journal.Write({unit(3, firstRun), unit(4, firstRun)}));
    EXPECT_EQ(ship(journal.Path(), 4), 0u);
    const std::int64_t laterRun = firstRun + 60'000;
    ASSERT_TRUE(journal.Write({unit(1, laterRun), unit(2, laterRun)}));
    EXPECT_EQ(ship(journal.Path(), 6), 1u);
}

}  // namespace
}  // namespace vexlon::test
