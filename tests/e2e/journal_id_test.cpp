// Journals under one station name on one central database, each known there by its own id: two
// journals of one name both arrive whole, a copied journal is stopped until it is given an id
// of its own, and a journal from before ids keeps what it had shipped under the old key. A
// least-privilege login ships once an administrator has set the database up, and a station
// refuses tables it does not know. Every record names the program version that made it.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include "cli_process.h"
#include "pg_relay.h"
#include "pg_server.h"
#include "records/forwarder.h"
#include "records/journal_store.h"
#include "records/records_url.h"
#include "sim_process.h"
#include "target/object_file.h"

namespace vexlon::test {
namespace {

// The statements run on the journal file in order; the first value of the last one.
QString OnJournal(const QString& path, const QStringList& statements) {
    QString value;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "journal-id-test");
        db.setDatabaseName(path);
        if (!db.open()) return "not opened: " + db.lastError().text();
        QSqlQuery q(db);
        for (const QString& sql : statements) {
            if (!q.exec(sql)) {
                value = "failed: " + sql + ": " + q.lastError().text();
                break;
            }
            value = q.next() ? q.value(0).toString() : QString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("journal-id-test");
    return value;
}

class JournalIds : public ::testing::Test {
  protected:
    PgServer pg;
    SimProcess sim{{"--units", "1"}};
    QTemporaryDir first, second;

    void SetUp() override {
        ASSERT_TRUE(pg.Problem().isEmpty()) << pg.Problem().toStdString();
        ASSERT_TRUE(sim.Ready());
        std::vector<std::uint8_t> image(0x10000, 0x5A);
        for (const QTemporaryDir* dir : {&first, &second})
            ASSERT_TRUE(SavInOffstBinaryToHexFileRT(dir->filePath("image.hex").toStdString(),
                                                    image.data(), 0, 0, 0x0FFF));
    }
    // One automatic run of the station in the folder; url empty: the journal alone.
    CliRun Run(const QTemporaryDir& dir, const QString& station, const QString& url,
               const QStringList& more = {}) {
        QStringList args = {"auto",
                            "--chip",
                            "LKS32MC088R8Tx",
                            "--file",
                            "image.hex",
                            "--serial-table",
                            QString::fromStdString(sim.TablePath()),
                            "--station",
                            station};
        if (!url.isEmpty()) args << "--records-url" << url;
        return RunCli(args << more, dir.path());
    }
    // A download to the unit with the serial-number function on, from 0x100.
    CliRun DownloadNumbered(const QTemporaryDir& dir, const QString& station, const QString& url) {
        QStringList args = {"download",
                            "--chip",
                            "LKS32MC088R8Tx",
                            "--file",
                            "image.hex",
                            "--serial-table",
                            QString::fromStdString(sim.TablePath()),
                            "--station",
                            station,
                            "--sn-start",
                            "0x100"};
        if (!url.isEmpty()) args << "--records-url" << url;
        return RunCli(args, dir.path());
    }
    static QString Journal(const QTemporaryDir& dir) {
        return dir.filePath(records::kJournalFileName);
    }
    static std::string Backlog(const QTemporaryDir& dir) {
        return RunCli({"records", "--backlog"}, dir.path()).out;
    }
    // station:station_seq of the central records, in central order.
    QString Central() const {
        return pg.Psql(
            "SELECT string_agg(station || ':' || station_seq, ' ' ORDER BY seq) FROM results");
    }
};

TEST_F(JournalIds, TwoJournalsOfOneStationNameAllArriveEachWithTheProgramsVersion) {
    for (const QTemporaryDir* dir : {&first, &second, &first, &second}) {
        const CliRun r = Run(*dir, "line-1", pg.Url());
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    EXPECT_EQ(Central(), "line-1:1 line-1:1 line-1:2 line-1:2");
    EXPECT_EQ(pg.Psql("SELECT count(DISTINCT journal_id), count(journal_id) FROM results"), "2|4");
    QStringList ids = {OnJournal(Journal(first), {"SELECT id FROM journal_identity"}),
                       OnJournal(Journal(second), {"SELECT id FROM journal_identity"})};
    ids.sort();
    EXPECT_EQ(ids[0].size(), 32);
    EXPECT_EQ(pg.Psql("SELECT string_agg(DISTINCT journal_id, '|' ORDER BY journal_id) FROM "
                      "results"),
              ids.join('|'));

    // The version is the one the program tells, in the journal, its export and centrally.
    const std::string told = RunCli({"--version"}, first.path()).out;
    const std::string prefix = "vexlon-cli ";
    ASSERT_EQ(told.rfind(prefix, 0), 0u) << told;
    const QString version =
        QString::fromStdString(told.substr(prefix.size(), told.size() - prefix.size() - 1));
    ASSERT_FALSE(version.isEmpty());
    EXPECT_EQ(OnJournal(Journal(first), {"SELECT group_concat(DISTINCT host_version) FROM "
                                         "results"}),
              version);
    const CliRun exported = RunCli({"records", "--format", "json"}, first.path());
    const QJsonArray records =
        QJsonDocument::fromJson(QByteArray::fromStdString(exported.out)).array();
    ASSERT_EQ(records.size(), 2) << exported.out << exported.err;
    for (const QJsonValue& r : records)
        EXPECT_EQ(r.toObject()["host_version"].toString(), version);
    EXPECT_EQ(pg.Psql("SELECT string_agg(DISTINCT host_version, ',') FROM results"), version);
}

TEST_F(JournalIds, ACopiedJournalStopsShippingUntilItHasAnIdOfItsOwnThenShipsOnlyWhatIsNew) {
    // Record 1 shipped, record 2 kept only in the journal when it is copied.
    ASSERT_EQ(Run(first, "line-1", pg.Url()).exitCode, 0);
    ASSERT_EQ(Run(first, "line-1", {}).exitCode, 0);
    for (const QString& suffix : {QString(), QString("-wal")}) {
        if (QFile::exists(Journal(first) + suffix)) {
            ASSERT_TRUE(QFile::copy(Journal(first) + suffix, Journal(second) + suffix));
        }
    }
    // The original ships 2 and a record 3 of its own; the copy's record 3 is another part.
    ASSERT_EQ(Run(first, "line-1", pg.Url()).exitCode, 0);
    const CliRun stopped = Run(second, "line-2", pg.Url());
    EXPECT_EQ(stopped.exitCode, 0) << stopped.err;
    for (const std::string& part :
         {std::string("station \"line-1\""), std::string("station \"line-2\""),
          std::string("vexlon-cli records new-journal-id")})
        EXPECT_NE(stopped.err.find(part), std::string::npos) << stopped.err;
    EXPECT_EQ(Central(), "line-1:1 line-1:2 line-1:3");
    // Its record 3 waits in the journal (record 2 may have gone through as a resend first).
    EXPECT_NE(Backlog(second), "0 record(s) not yet shipped to the central database\n");

    const QString copied = OnJournal(Journal(second), {"SELECT id FROM journal_identity"});
    const CliRun renamed = RunCli({"records", "new-journal-id"}, second.path());
    ASSERT_EQ(renamed.exitCode, 0) << renamed.err;
    const QString own = OnJournal(Journal(second), {"SELECT id FROM journal_identity"});
    EXPECT_NE(own, copied);
    EXPECT_EQ(own.size(), 32);

    // Record 2, central already as it is, is not shipped again; 3 and the new 4 go under the
    // copy's own id.
    const CliRun shipped = Run(second, "line-2", pg.Url());
    EXPECT_EQ(shipped.exitCode, 0) << shipped.err;
    EXPECT_EQ(Backlog(second), "0 record(s) not yet shipped to the central database\n");
    EXPECT_EQ(Central(), "line-1:1 line-1:2 line-1:3 line-2:3 line-2:4");
    EXPECT_EQ(pg.Psql("SELECT string_agg(station_seq::text, ' ' ORDER BY seq) FROM results "
                      "WHERE journal_id = '" +
                      own + "'"),
              "3 4");
    // The original goes on shipping under its id.
    ASSERT_EQ(Run(first, "line-1", pg.Url()).exitCode, 0);
    EXPECT_EQ(Backlog(first), "0 record(s) not yet shipped to the central database\n");
    EXPECT_EQ(pg.Psql("SELECT count(*) FROM results WHERE journal_id = '" + copied + "'"), "4");
}

// A journal and a central database as the versions before journal ids left them: two records
// shipped under the station's key, a third not yet.
TEST_F(JournalIds, AJournalFromBeforeIdsShipsNothingTwiceAndTheRestUnderItsId) {
    for (const QString& url : {pg.Url(), pg.Url(), QString()})
        ASSERT_EQ(Run(first, "line-1", url).exitCode, 0);
    ASSERT_EQ(
        OnJournal(Journal(first),
                  {"DROP INDEX results_hold", "DROP INDEX results_held",
                   "ALTER TABLE results DROP COLUMN socket", "DROP INDEX releases_by_socket",
                   "ALTER TABLE releases DROP COLUMN socket",
                   "CREATE INDEX releases_by_channel ON releases (station, channel, after_seq)",
                   "DROP TRIGGER unit_downloaded", "DROP TABLE unit_downloads",
                   "DROP TABLE serial_spaces", "ALTER TABLE results DROP COLUMN serial_space",
                   "ALTER TABLE results DROP COLUMN serial_big_endian",
                   "ALTER TABLE results DROP COLUMN downloaded_ms",
                   "ALTER TABLE results DROP COLUMN host_counter", "DROP TABLE journal_identity",
                   "ALTER TABLE results DROP COLUMN host_version",
                   "UPDATE schema_version SET version = 5", "SELECT version FROM schema_version"}),
        "5");
    for (const char* sql :
         {"DROP TABLE central_schema", "DROP INDEX results_journal_key, results_station_key",
          "ALTER TABLE results DROP COLUMN journal_id, DROP COLUMN host_version, DROP COLUMN "
          "serial_big_endian, DROP COLUMN downloaded_ms, DROP COLUMN host_counter, DROP COLUMN "
          "serial_space, DROP COLUMN socket",
          "ALTER TABLE results ADD UNIQUE (station, station_seq)"})
        ASSERT_FALSE(pg.Psql(sql).contains("ERROR")) << sql;
    ASSERT_EQ(pg.Psql("SELECT count(*) FROM information_schema.columns WHERE column_name = "
                      "'journal_id'"),
              "0");

    ASSERT_EQ(Run(first, "line-1", pg.Url()).exitCode, 0);
    EXPECT_EQ(OnJournal(Journal(first), {"SELECT shipped_before FROM journal_identity"}), "2");
    EXPECT_EQ(Backlog(first), "0 record(s) not yet shipped to the central database\n");
    const QString id = OnJournal(Journal(first), {"SELECT id FROM journal_identity"});
    EXPECT_EQ(pg.Psql("SELECT string_agg(station_seq || ':' || coalesce(journal_id, 'old'), ' ' "
                      "ORDER BY seq) FROM results"),
              "1:old 2:old 3:" + id + " 4:" + id);
}

// A batch whose commit answer was lost may be in already: its resend finds nothing to put in,
// and the start value another station had downloaded is still told, once.
TEST_F(JournalIds, AStartValueIsToldOnceThoughTheBatchWasSentTwice) {
    PgRelay relay(pg.SocketFolder());
    ASSERT_TRUE(relay.Running());
    ASSERT_EQ(DownloadNumbered(first, "line-1", pg.Url()).exitCode, 0);
    ASSERT_EQ(DownloadNumbered(second, "line-2", {}).exitCode, 0);
    relay.Arm(PgRelay::Fault::DropCommitAnswer);
    records::RecordsUrl url;
    QString why;
    ASSERT_TRUE(records::ParseRecordsUrl(relay.Url(pg.User()), url, &why)) << why.toStdString();
    records::Forwarder forwarder(Journal(second), url);
    forwarder.Start();
    // The forwarder goes on after the lost answer, connects again and sends the batch again.
    for (int i = 0; i < 400 && forwarder.ShippedThrough() < 1; ++i)
        QThread::msleep(50);
    forwarder.Stop(std::chrono::milliseconds(0));
    ASSERT_EQ(forwarder.ShippedThrough(), 1) << forwarder.LastError().toStdString();
    EXPECT_EQ(relay.Counts().commitAnswersDropped, 1) << relay.Trace();
    const std::vector<SerialDuplicate> told = forwarder.TakeDuplicates();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].serial, 0x100u);
    EXPECT_EQ(told[0].otherStation, "line-1");
    EXPECT_EQ(Central(), "line-1:1 line-2:1");
}

// Another station's download from before journal ids has no id to compare: it is told by its
// station's name.
TEST_F(JournalIds, AStartValueDownloadedBeforeIdsIsToldByItsStation) {
    ASSERT_EQ(DownloadNumbered(first, "line-1", pg.Url()).exitCode, 0);
    ASSERT_FALSE(pg.Psql("UPDATE results SET journal_id = NULL").contains("ERROR"));
    const CliRun r = DownloadNumbered(second, "line-2", pg.Url());
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.out.find("was also downloaded to units at station line-1"), std::string::npos)
        << r.out;
    // Its own journal's earlier download is no other station's.
    const CliRun again = DownloadNumbered(second, "line-2", pg.Url());
    EXPECT_EQ(again.out.find("by station line-2"), std::string::npos) << again.out;
}

TEST_F(JournalIds, ALoginGrantedTheStationRoleShipsOnceSetUpAndWaitsOnTablesItDoesNotKnow) {
    const CliRun init =
        RunCli({"records", "init-central", "--records-url", pg.Url()}, first.path());
    ASSERT_EQ(init.exitCode, 0) << init.err;
    EXPECT_NE(init.out.find("GRANT vexlon_station TO"), std::string::npos) << init.out;
    pg.Psql("CREATE ROLE line3 LOGIN");
    pg.Psql("GRANT vexlon_station TO line3");
    QString url = pg.Url();
    url.replace("user=" + pg.User(), "user=line3");
    ASSERT_NE(url, pg.Url());

    const CliRun r = Run(first, "line-3", url);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Backlog(first), "0 record(s) not yet shipped to the central database\n") << r.err;
    EXPECT_EQ(Central(), "line-3:1");

    struct Case {
        const char* change;
        const char* told;
    };
    const Case cases[] = {
        {"UPDATE central_schema SET version = version + 1", "which this program does not know"},
        {"DROP TABLE central_schema", "is not set up for this program's records"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        pg.Psql(c.change);
        const CliRun waiting = Run(first, "line-3", url);
        EXPECT_EQ(waiting.exitCode, 0) << waiting.err;
        EXPECT_NE(waiting.err.find(c.told), std::string::npos) << waiting.err;
        EXPECT_NE(waiting.err.find("vexlon-cli records init-central"), std::string::npos)
            << waiting.err;
        EXPECT_EQ(Backlog(first), "1 record(s) not yet shipped to the central database\n");
        pg.Psql("DROP TABLE IF EXISTS central_schema");
        ASSERT_EQ(
            RunCli({"records", "init-central", "--records-url", pg.Url()}, first.path()).exitCode,
            0);
        ASSERT_EQ(Run(first, "line-3", url).exitCode, 0);
        EXPECT_EQ(Backlog(first), "0 record(s) not yet shipped to the central database\n");
    }
    EXPECT_EQ(Central(), "line-3:1 line-3:2 line-3:3 line-3:4 line-3:5");
}

}  // namespace
}  // namespace vexlon::test
