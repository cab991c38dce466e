// Journal writes that cannot be made at once: a journal another connection holds past the busy
// time-out keeps every record queued until it lets go, a full queue loses records and says so,
// programs opening an old journal together all bring it up to date, and a journal that takes no
// writes at all keeps a run that requires records from programming and is told otherwise. Real
// SQLite files, and vexlon-cli processes where the behaviour crosses them.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <chrono>
#include <functional>
#include <thread>

#include "cli_fixture.h"
#include "records/journal_schema.h"
#include "records/journal_sink.h"
#include "records/journal_store.h"

namespace vexlon::test {
namespace {

using records::JournalSink;
using records::RetrySchedule;

bool Eventually(const std::function<bool()>& done, int limitMs = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done();
}

// Another program's hold on the journal: a connection of its own in an exclusive transaction.
class Holder {
  public:
    explicit Holder(const QString& path) {
        db_ = QSqlDatabase::addDatabase("QSQLITE", "holder");
        db_.setDatabaseName(path);
        db_.open();
    }
    ~Holder() {
        Release();
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase("holder");
    }
    bool Hold() { return QSqlQuery(db_).exec("BEGIN EXCLUSIVE"); }
    void Release() { QSqlQuery(db_).exec("ROLLBACK"); }
    // One value of a query on this connection.
    QVariant Value(const QString& sql) {
        QSqlQuery q(db_);
        return q.exec(sql) && q.next() ? q.value(0) : QVariant();
    }

  private:
    QSqlDatabase db_;
};

class JournalWrites : public Cli {
  protected:
    void SetUp() override {
        Cli::SetUp();
        // Seconds of waiting for each case rather than minutes.
        qputenv("VEXLON_JOURNAL_BUSY_MS", "150");
        qputenv("VEXLON_JOURNAL_RETRY_MS", "20,200");
    }
    void TearDown() override {
        for (const char* name :
             {"VEXLON_JOURNAL_BUSY_MS", "VEXLON_JOURNAL_RETRY_MS", "VEXLON_JOURNAL_QUEUE"})
            qunsetenv(name);
    }
    QString Journal() const { return File("production.sqlite3"); }
    // A journal of the newest schema, closed again.
    void MakeJournal() {
        records::JournalStore store;
        QString error;
        ASSERT_TRUE(store.Open(Journal(), &error)) << error.toStdString();
    }
    static Record Part(int n) {
        Record r;
        r.station = "line-1";
        r.channel = 1 + n % 8;
        r.startedMs = 1000 * n;
        r.endedMs = 1000 * n + 500;
        r.command = "auto";
        return r;
    }
    QStringList AutoArgs() const {
        return {"auto",
                "--chip",
                kPart,
                "--file",
                File("image.hex"),
                "--serial-table",
                QString::fromStdString(sim->TablePath()),
                "--json"};
    }
    // Runs vexlon-cli, holding the journal from before its start until it says it waits for
    // it at its end (or ends).
    CliRun RunHeld(const QStringList& args) {
        Holder holder(Journal());
        EXPECT_TRUE(holder.Hold());
        QProcess p;
        StartCli(p, args, dir.path());
        std::string err;
        while (p.state() != QProcess::NotRunning && !Has(err, "waiting up to")) {
            p.waitForReadyRead(100);
            err += p.readAllStandardError().toStdString();
        }
        holder.Release();
        CliRun r = FinishCli(p, 60000);
        r.err = err + r.err;
        return r;
    }
    int Results() {
        Holder reader(Journal());
        return reader.Value("SELECT count(*) FROM results").toInt();
    }
};

TEST_F(JournalWrites, AHeldJournalKeepsEveryRecordQueuedUntilItLetsGo) {
    MakeJournal();
    JournalSink sink(10000,
                     RetrySchedule{std::chrono::milliseconds(10), std::chrono::milliseconds(100)});
    QString error;
    ASSERT_TRUE(sink.Start(Journal(), &error)) << error.toStdString();
    {
        Holder holder(Journal());
        ASSERT_TRUE(holder.Hold());
        for (int n = 0; n < 5; ++n)
            sink.Put(Part(n));
        ASSERT_TRUE(Eventually([&] { return sink.Failing(); }));
        EXPECT_NE(sink.WriteError().indexOf("locked"), -1) << sink.WriteError().toStdString();
        EXPECT_EQ(sink.Written(), 0u);
    }
    ASSERT_TRUE(Eventually([&] { return sink.Written() == 5 && !sink.Failing(); }));
    sink.Close();
    EXPECT_EQ(sink.NotKept(), 0u);
    EXPECT_EQ(sink.LossEpisodes(), 0u);
    EXPECT_EQ(Results(), 5);
}

TEST_F(JournalWrites, AFullQueueLosesWhatItRefusesOnceAnEpisode) {
    MakeJournal();
    JournalSink sink(3,
                     RetrySchedule{std::chrono::milliseconds(10), std::chrono::milliseconds(100)});
    QString error;
    ASSERT_TRUE(sink.Start(Journal(), &error)) << error.toStdString();
    Holder holder(Journal());
    // Two episodes: each loses what finds the queue full while the journal is held, and the
    // journal takes the queue once it is let go.
    for (std::size_t episode = 1; episode <= 2; ++episode) {
        ASSERT_TRUE(holder.Hold());
        for (int n = 0; n < 5; ++n)
            sink.Put(Part(n));
        EXPECT_EQ(sink.NotKept(), 2 * episode);
        EXPECT_EQ(sink.LossEpisodes(), episode);
        EXPECT_NE(sink.LastError().indexOf("queue is full"), -1);
        holder.Release();
        ASSERT_TRUE(Eventually([&] { return sink.Written() == 3 * episode; }));
    }
    sink.Close();
    EXPECT_EQ(holder.Value("SELECT count(*) FROM results").toInt(), 6);
}

TEST_F(JournalWrites, ProgramsOpeningAnOldJournalTogetherAllBringItUpToDate) {
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "old");
        db.setDatabaseName(Journal());
        ASSERT_TRUE(db.open());
        QString error;
        ASSERT_TRUE(records::MigrateJournal(db, &error, 2)) << error.toStdString();
        // Two failed parts on channel 1: enough for a release with --hold-after 2 to write.
        QSqlQuery q(db);
        for (int n = 0; n < 2; ++n)
            ASSERT_TRUE(
                q.exec("INSERT INTO results (station, run_id, job_id, project, "
                       "started_ms, ended_ms, command, channel, port, device, "
                       "unit_model, serial_on, serial_start, serial_increment, result, "
                       "status, message, offline) VALUES ('line-9', 1, 1, '', 0, 0, "
                       "'auto', 1, '/dev/ttyUSB0', '', '', 0, 0, 0, 'ng', 44, '', 0)"));
        db.close();
    }
    QSqlDatabase::removeDatabase("old");
    qputenv("VEXLON_JOURNAL_BUSY_MS", "20000");
    const QStringList release = {"release",      "1", "--records-file", Journal(),
                                 "--hold-after", "2", "--station",      "line-9"};
    const std::vector<CliRun> runs =
        RunClisTogether({release, release, release, release}, dir.path(), 60000);
    // Each finds the journal brought forward; the first to release frees the socket, and a
    // later one may find nothing left to release.
    int released = 0;
    for (const CliRun& r : runs) {
        EXPECT_TRUE(r.exitCode == 0 ||
                    (r.exitCode == 4 && r.err.find("not held") != std::string::npos))
            << r.exitCode << r.err;
        released += r.exitCode == 0 ? 1 : 0;
    }
    EXPECT_GE(released, 1);
    Holder reader(Journal());
    EXPECT_EQ(reader.Value("SELECT version FROM schema_version").toInt(), records::kSchemaVersion);
    EXPECT_EQ(reader.Value("SELECT count(*) FROM releases").toInt(), released);
    EXPECT_EQ(reader.Value("SELECT DISTINCT socket FROM releases").toString(), "/dev/ttyUSB0");
}

TEST_F(JournalWrites, ACliRunWaitsForAHeldJournalAndSaysSo) {
    StartSim({"--units", "2"});
    ASSERT_FALSE(WriteImage("image.hex").isEmpty());
    MakeJournal();
    const CliRun r = RunHeld(AutoArgs());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(r.json["recordsNotKept"].toBool()) << r.out;
    EXPECT_TRUE(Has(r.err, "waiting up to")) << r.err;
    EXPECT_TRUE(Has(r.err, "took every queued record")) << r.err;
    EXPECT_EQ(Results(), 2);
}

TEST_F(JournalWrites, AFullQueueIsToldAndARunThatRequiresRecordsStartsNothing) {
    StartSim({"--units", "2"});
    ASSERT_FALSE(WriteImage("image.hex").isEmpty());
    MakeJournal();
    qputenv("VEXLON_JOURNAL_QUEUE", "1");
    const CliRun lenient = RunHeld(AutoArgs());
    EXPECT_EQ(lenient.exitCode, 0) << lenient.err;
    EXPECT_TRUE(lenient.json["recordsNotKept"].toBool()) << lenient.out;
    EXPECT_TRUE(Has(lenient.err, "1 production record(s) could not be kept")) << lenient.err;
    EXPECT_TRUE(Has(lenient.err, "queue is full")) << lenient.err;
    EXPECT_EQ(Results(), 1);

    // Records cannot be written while the journal is held: nothing is programmed.
    const CliRun strict = RunHeld(AutoArgs() << "--records-required");
    EXPECT_EQ(strict.exitCode, 5) << strict.err;
    EXPECT_TRUE(strict.json["recordsNotKept"].toBool()) << strict.out;
    EXPECT_EQ(strict.json["error"].toObject()["code"].toString(), "records-not-kept") << strict.out;
    EXPECT_EQ(Results(), 1);
}

// A journal that takes no writes: unwritable for the tool's user (the super-user, whom file modes
// do not stop, runs the tool as "nobody"), or under a file-size limit the tool is started with.
// A journal that refuses at its open keeps a run that requires records from programming
// anything; a limit that lets the open through and stops the first commit cannot be foreseen,
// so the parts are programmed and the run ends as not recorded. Without the requirement the run
// goes on and the loss is told. Either way the journal holds no record, and none is reported
// as kept.
TEST_F(JournalWrites, AJournalThatTakesNoWritesStopsARequiredRunAndIsToldOtherwise) {
    constexpr uid_t kNobody = 65534;
    // Less than the shared-memory index SQLite makes at the open (32 KB), and exactly it: then
    // the open succeeds and the write-ahead log has room for fewer pages than one commit of
    // records writes.
    constexpr rlim_t kBelowTheOpen = 1024;
    constexpr rlim_t kBelowACommit = 32 * 1024;
    StartSim({"--units", "2"});
    ASSERT_FALSE(WriteImage("image.hex").isEmpty());
    const bool root = ::geteuid() == 0;
    // "nobody" reaches the units, the folder and a copy of the tool and of the unit table
    // (the build and the simulator's own folder may be closed to it).
    for (const SerialDevice& u : sim->Units())
        ASSERT_EQ(::chmod(u.portName.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(dir.path().toLocal8Bit().constData(), 0777), 0);
    ASSERT_TRUE(QFile::copy(QString::fromStdString(sim->TablePath()), File("units.table")));
    const QString tool = File("vexlon-cli");
    ASSERT_TRUE(QFile::copy(VEXLON_CLI_PATH, tool));
    ASSERT_EQ(::chmod(tool.toLocal8Bit().constData(), 0755), 0);

    struct Case {
        const char* what;
        bool unwritable;
        rlim_t sizeLimit;  // 0: none
        bool required;
        int exitCode;
        int programmed;
        const char* told;
    };
    const Case cases[] = {
        {"unwritable, records required", true, 0, true, 5, 0,
         "records are required: nothing is programmed"},
        {"unwritable", true, 0, false, 0, 2, "this run is not recorded"},
        {"a size limit the open meets, records required", false, kBelowTheOpen, true, 5, 0,
         "records are required: nothing is programmed"},
        {"a size limit the open meets", false, kBelowTheOpen, false, 0, 2,
         "this run is not recorded"},
        {"a size limit the first commit meets, records required", false, kBelowACommit, true, 5, 2,
         "2 production record(s) could not be kept"},
        {"a size limit the first commit meets", false, kBelowACommit, false, 0, 2,
         "2 production record(s) could not be kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(Journal() + suffix);
        MakeJournal();
        if (c.unwritable) {
            ASSERT_EQ(::chmod(Journal().toLocal8Bit().constData(), 0444), 0);
        }
        QStringList args = {"auto",
                            "--chip",
                            kPart,
                            "--file",
                            File("image.hex"),
                            "--serial-table",
                            File("units.table"),
                            "--json"};
        if (c.required) args << "--records-required";
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("VEXLON_SERIAL_TABLE");
        env.remove("XDG_RUNTIME_DIR");  // the station lock then goes where anyone may write
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir.path());
        const bool asNobody = c.unwritable && root;
        p.setChildProcessModifier([asNobody, size = c.sizeLimit] {
            if (asNobody &&
                (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
                ::_exit(120);
            if (size) {
                rlimit limit{};
                ::getrlimit(RLIMIT_FSIZE, &limit);
                limit.rlim_cur = size;
                if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(121);
            }
        });
        p.start(tool, args);
        const CliRun r = FinishCli(p, 60000);
        if (r.exitCode == 120) {
            GTEST_SKIP() << "the tool cannot be run as nobody here";
        }
        ASSERT_NE(r.exitCode, 121) << "no file-size limit could be set";
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_TRUE(r.json["recordsNotKept"].toBool()) << r.out;
        if (c.required && c.programmed == 0) {
            EXPECT_EQ(r.json["error"].toObject()["code"].toString(), "records-not-kept") << r.out;
        }
        const QJsonObject totals = r.json["totals"].toObject();
        EXPECT_EQ(totals["started"].toInt(), c.programmed) << r.out;
        EXPECT_EQ(totals["ok"].toInt(), c.programmed) << r.out;
        EXPECT_TRUE(Has(r.err, c.told)) << r.err;
        EXPECT_EQ(Results(), 0);
    }
}

}  // namespace
}  // namespace vexlon::test
