// The journal at production size: writes a million records of eight units over thirty days
// into a fresh journal at the current schema, then tells the bytes and the CPU time a record
// costs and how long the yield of all of them, the pace of the parts (the last 8 hours, and all
// of them) and the records of the last hour take through the shared queries. Among the parts are
// downloads, blank checks, reads and interruptions, as a line makes them. With --migrations it
// brings journals of every older schema, holding the same records, to the current schema and tells
// how long that takes (from the schema before the part flag, that is counting the hourly and
// per-job counts anew from the records). It also times keeping a download's serial start value
// durably, as every download does before it sends.
//
// Usage: records_bench [JOURNAL [RECORDS]]   (default: a temporary file, 1000000 records; an
//                                              existing JOURNAL is measured as it is)
//        records_bench --migrations JOURNAL  (the older files are made beside JOURNAL, then
//                                              removed)
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include "host/command_table.h"
#include "records/journal_schema.h"
#include "records/journal_store.h"
#include "records/record_export.h"
#include "records/record_query.h"

namespace {

double Seconds(const QElapsedTimer& t) {
    return static_cast<double>(t.nsecsElapsed()) / 1e9;
}

// CPU time of the process: on a loaded machine the wall time tells the load as much as the work.
double CpuSeconds() {
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

using vexlon::Record;
using vexlon::RecordResult;
using namespace vexlon::records;

// Records made in bulk are committed this many at a time; a line commits what queued up while
// the last commit went to the disk, usually one record or a run's few, and the last
// kSingleCommits records are written that way to show what that costs.
constexpr int kBatch = 10000;
constexpr int kSingleCommits = 1000;

Record Sample(std::int64_t endedMs, int i) {
    Record r;
    r.station = "line-3";
    r.startedMs = endedMs - 4200;
    r.endedMs = endedMs;
    // Of each 64 records of a channel: a download, two blank checks, a read of the chip id,
    // and one auto in 500 is interrupted; the rest are automatic runs.
    const int kind = (i / 8) % 64;
    r.command = kind == 0                ? "download"
                : kind == 1 || kind == 2 ? "blank-check"
                : kind == 3              ? "read-id"
                                         : "auto";
    r.channel = i % 8 + 1;
    r.port = "/dev/ttyUSB" + std::to_string(i % 8);
    r.device = "\\Device\\VCP" + std::to_string(i % 8);
    r.unitModel = "Vexlon200RNQ V3.2";
    r.job.partName = "LKS32MC088R8Tx";
    r.job.projectFile = "line3.vxp";
    r.job.imageSha256 = std::string(64, 'a');
    r.job.settingsDigest = std::string(64, 'b');
    r.run.number = static_cast<std::uint64_t>(i / 8 + 1);
    r.run.startedMs = endedMs - 4300;
    r.run.command = "auto";
    r.serialOn = true;
    r.serialStart = static_cast<std::uint32_t>(0x1000 + i);
    r.serialIncrement = 1;
    const bool bad = i % 23 == 0;
    r.result = i % 4000 == 7 ? RecordResult::Interrupted
               : bad         ? RecordResult::Failed
                             : RecordResult::Good;
    r.status = bad ? 0x31 : -1;
    r.message = bad ? "数据校验错误！" : "";
    return r;
}

int Fail(const QString& error) {
    std::fprintf(stderr, "%s\n", error.toUtf8().constData());
    return 1;
}

bool Exec(QSqlQuery& q, const QString& sql, QString* error) {
    if (q.exec(sql)) return true;
    *error = sql + ": " + q.lastError().text();
    return false;
}

// The file an older program would have left: its schema made by the migrations up to version,
// in WAL mode, holding the records of from. Triggers are set aside during the copy and the
// tables they keep are copied as they stand in from, which counts the same records; otherwise
// each copied record would pay the trigger, which no old journal's records paid at once.
bool WriteOldJournal(const QString& from, const QString& to, int version, QString* error) {
    const QString connection = "old-journal";
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", connection);
        db.setDatabaseName(to);
        if (!db.open()) {
            *error = db.lastError().text();
        } else {
            ok = [&] {
                QSqlQuery q(db);
                if (!Exec(q, "PRAGMA synchronous=OFF", error) ||
                    !MigrateJournal(db, error, version) || SchemaVersion(db, error) != version)
                    return false;
                q.prepare("ATTACH DATABASE ? AS src");
                q.addBindValue(from);
                if (!q.exec()) {
                    *error = q.lastError().text();
                    return false;
                }
                std::vector<std::pair<QString, QString>> triggers;
                QStringList tables;
                if (!Exec(q, "SELECT name, sql FROM main.sqlite_master WHERE type = 'trigger'",
                          error))
                    return false;
                while (q.next())
                    triggers.emplace_back(q.value(0).toString(), q.value(1).toString());
                if (!Exec(q,
                          "SELECT name FROM main.sqlite_master WHERE type = 'table' AND name "
                          "NOT LIKE 'sqlite%' AND name <> 'schema_version'",
                          error))
                    return false;
                while (q.next())
                    tables << q.value(0).toString();
                if (!db.transaction()) return false;
                for (const auto& [name, sql] : triggers)
                    if (!Exec(q, "DROP TRIGGER main." + name, error)) return false;
                for (const QString& table : tables) {
                    // The old table's columns: the newer ones of the same table are left out.
                    QStringList columns;
                    if (!Exec(q, "PRAGMA main.table_info(" + table + ")", error)) return false;
                    while (q.next())
                        columns << q.value(1).toString();
                    const QString list = columns.join(", ");
                    // Hourly counts from before the part flag kept parts and other records of
                    // an hour in one count.
                    const bool merged = table == "yield_hours" && !columns.contains("part");
                    const QString select =
                        merged ? "SELECT hour, station, job_id, channel, device, port, result, "
                                 "message, sum(parts) FROM src.yield_hours "
                                 "GROUP BY 1, 2, 3, 4, 5, 6, 7, 8"
                               : "SELECT " + list + " FROM src." + table;
                    if (!Exec(q, "INSERT INTO main." + table + " (" + list + ") " + select, error))
                        return false;
                }
                for (const auto& [name, sql] : triggers)
                    if (!Exec(q, sql, error)) return false;
                if (!db.commit()) {
                    *error = db.lastError().text();
                    return false;
                }
                return Exec(q, "DETACH DATABASE src", error) &&
                       Exec(q, "PRAGMA journal_mode=WAL", error);
            }();
            if (!ok && error->isEmpty()) *error = db.lastError().text();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return ok;
}

void RemoveJournal(const QString& path) {
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(path + suffix);
}

// Whether the migrated journal counts every record in its derived tables, and its parts as
// parts, as a journal kept at the current schema from the start does.
bool CountsHold(QSqlDatabase& db, long long& records, QString* error) {
    QSqlQuery q(db);
    const QString parts = QString::fromStdString(vexlon::SqlPartCondition(""));
    if (!Exec(q,
              "SELECT (SELECT count(*) FROM results), (SELECT sum(parts) FROM yield_hours), "
              "(SELECT sum(parts) FROM job_counts), (SELECT version FROM schema_version), "
              "(SELECT count(*) FROM results WHERE " +
                  parts +
                  "), (SELECT sum(parts) FROM yield_hours WHERE part = 1), "
                  "(SELECT sum(parts) FROM job_counts WHERE part = 1)",
              error) ||
        !q.next())
        return false;
    records = q.value(0).toLongLong();
    const long long partRecords = q.value(4).toLongLong();
    if (q.value(1).toLongLong() != records || q.value(2).toLongLong() != records ||
        q.value(3).toInt() != kSchemaVersion || q.value(5).toLongLong() != partRecords ||
        q.value(6).toLongLong() != partRecords) {
        *error = QString(
                     "after the migration: %1 records, %2 in the hourly counts, %3 in the job "
                     "counts, schema %4; %5 parts, %6 in the hourly counts, %7 in the job counts")
                     .arg(records)
                     .arg(q.value(1).toLongLong())
                     .arg(q.value(2).toLongLong())
                     .arg(q.value(3).toInt())
                     .arg(partRecords)
                     .arg(q.value(5).toLongLong())
                     .arg(q.value(6).toLongLong());
        return false;
    }
    return true;
}

// For every older schema: the journal's records in a file of that schema, the yield over all of
// them read from it as it stands, then the time opening it for writing takes, which brings it
// to the current schema, as the first run of a newer program does.
int Migrations(const QString& journal) {
    std::printf("migrations of a journal holding the records of %s to schema %d\n",
                QFileInfo(journal).fileName().toUtf8().constData(), kSchemaVersion);
    for (int version = kOldestReadableVersion; version < kSchemaVersion; ++version) {
        const QString old = journal + QString(".schema%1").arg(version);
        RemoveJournal(old);
        QString error;
        QElapsedTimer t;
        t.start();
        if (!WriteOldJournal(journal, old, version, &error))
            return Fail(QString("making a schema-%1 journal: %2").arg(version).arg(error));
        const double madeSeconds = Seconds(t);
        const auto bytes = QFileInfo(old).size();

        double yieldSeconds = 0;
        double yieldCpu = 0;
        {
            QSqlDatabase db;
            if (!OpenJournalForReading(db, old, "old-reader", &error)) return Fail(error);
            YieldReport report;
            t.restart();
            const double cpu = CpuSeconds();
            if (!ComputeYield(db, {}, report, &error)) return Fail(error);
            yieldSeconds = Seconds(t);
            yieldCpu = CpuSeconds() - cpu;
            db.close();
        }
        QSqlDatabase::removeDatabase("old-reader");

        long long records = 0;
        {
            JournalStore store;
            t.restart();
            const double cpu = CpuSeconds();
            if (!store.Open(old, &error)) return Fail(error);
            const double wall = Seconds(t);
            const double cpuUsed = CpuSeconds() - cpu;
            if (!CountsHold(store.Db(), records, &error)) return Fail(error);
            std::printf(
                "schema %d -> %d: %.2f s wall, %.2f s CPU (%lld records)\n"
                "  the schema-%d file: %lld bytes, made in %.1f s; before the migration,\n"
                "  the yield of all its records read from it as it stands: %.3f s, CPU %.3f s\n",
                version, kSchemaVersion, wall, cpuUsed, records, version,
                static_cast<long long>(bytes), madeSeconds, yieldSeconds, yieldCpu);
        }
        RemoveJournal(old);
    }
    std::printf(
        "after each migration the hourly and the job counts held every record, and flagged as "
        "parts exactly the parts\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--migrations") == 0) return Migrations(argv[2]);
    QTemporaryDir dir;
    const QString path = argc > 1 ? QString(argv[1]) : dir.filePath(kJournalFileName);
    const int count = argc > 2 ? std::atoi(argv[2]) : 1000000;
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    const std::int64_t span = 30LL * 24 * 3600 * 1000;
    const bool made = !QFileInfo::exists(path);
    {
        JournalStore store;
        QString error;
        if (!store.Open(path, &error)) return Fail(error);
        const int single = made ? std::min(count, kSingleCommits) : 0;
        const int bulk = made ? count - single : 0;
        const auto entry = [&](int i) {
            JournalEntry e;
            e.record = Sample(now - span + span * i / count, i);
            return e;
        };
        QElapsedTimer t;
        t.start();
        double cpu = CpuSeconds();
        std::vector<JournalEntry> batch;
        batch.reserve(kBatch);
        // An existing journal is measured as it is (brought to the current schema).
        for (int done = 0; done < bulk; done += kBatch) {
            batch.clear();
            for (int i = done; i < std::min(done + kBatch, bulk); ++i)
                batch.push_back(entry(i));
            if (!store.Write(batch, &error)) return Fail(error);
        }
        if (bulk > 0)
            std::printf(
                "wrote %d records in %.1f s (%.0f records/s), %d a commit: %.1f s CPU, "
                "%.1f us of CPU a record\n",
                bulk, Seconds(t), bulk / Seconds(t), kBatch, CpuSeconds() - cpu,
                (CpuSeconds() - cpu) * 1e6 / bulk);
        t.restart();
        cpu = CpuSeconds();
        for (int i = bulk; i < bulk + single; ++i)
            if (!store.Write({entry(i)}, &error)) return Fail(error);
        if (single > 0)
            std::printf(
                "then %d records, one a durable commit: %.2f ms wall and %.0f us of CPU "
                "a record\n",
                single, Seconds(t) * 1e3 / single, (CpuSeconds() - cpu) * 1e6 / single);
        // Every download first keeps its start value durably, on the core's thread.
        t.restart();
        for (int i = 0; i < kSingleCommits; ++i)
            if (!store.KeepNextSerial("line.vxp|LKS32MC088R8Tx|00FFFFFF|4|le",
                                      static_cast<std::uint32_t>(0x1000 + 8 * i), now, &error))
                return Fail(error);
        std::printf(
            "a download's start value kept before it is sent, one a durable commit: "
            "%.2f ms\n",
            Seconds(t) * 1e3 / kSingleCommits);
    }
    QString error;
    // The store is closed: its last connection has moved the write-ahead log into the file.
    const auto size = QFileInfo(path).size() + QFileInfo(path + "-wal").size();
    std::printf("journal at schema %d: %lld bytes, %.1f bytes a record\n", kSchemaVersion,
                static_cast<long long>(size), double(size) / count);

    QSqlDatabase db;
    if (!OpenJournalForReading(db, path, "bench", &error)) return Fail(error);
    QElapsedTimer t;
    t.start();
    double cpu = CpuSeconds();
    YieldReport report;
    if (!ComputeYield(db, {}, report, &error)) return Fail(error);
    long long records = 0;
    {
        QSqlQuery q(db);
        if (q.exec("SELECT count(*) FROM results") && q.next()) records = q.value(0).toLongLong();
    }
    std::printf("yield over %lld records (%lld parts): %.3f s (CPU %.3f s)\n", records,
                static_cast<long long>(report.total.parts), Seconds(t), CpuSeconds() - cpu);
    // What `yield` adds to that: the pace of the default range, the last 8 hours, and of a
    // range that holds every record, the most it can be asked to read.
    const auto paceCase = [&](const char* name, const RecordFilter& filter) {
        QElapsedTimer paceTime;
        paceTime.start();
        const double paceCpu = CpuSeconds();
        PaceReport pace;
        if (!ComputePace(db, filter, now, pace, &error)) return false;
        std::printf("pace of %s (%lld parts, %zu sockets): %.3f s (CPU %.3f s)\n", name,
                    static_cast<long long>(pace.parts), pace.sockets.size(), Seconds(paceTime),
                    CpuSeconds() - paceCpu);
        return true;
    };
    RecordFilter everything;
    everything.sinceMs = now - span - 1;
    if (!paceCase("the last 8 hours", {}) || !paceCase("all records", everything))
        return Fail(error);
    t.restart();
    cpu = CpuSeconds();
    PaceReport pace;
    YieldReport all;
    if (!ComputeYield(db, everything, all, &error) ||
        !ComputePace(db, everything, now, pace, &error))
        return Fail(error);
    std::printf(
        "yield and pace of all records, as `yield --since 31d` reads them: %.3f s (CPU %.3f s)\n",
        Seconds(t), CpuSeconds() - cpu);
    // The hold's count of each socket, as `--hold-after 20` asks it at the start of every run:
    // a seek in its index however many records the socket has.
    {
        constexpr int kRounds = 100;
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.prepare(FailuresInRowSql())) return Fail(q.lastError().text());
        t.restart();
        long long rows = 0;
        for (int round = 0; round < kRounds; ++round) {
            for (int unit = 0; unit < 8; ++unit) {
                const QString socket = QString("/dev/ttyUSB%1").arg(unit);
                for (const QVariant& v : {QVariant("line-3"), QVariant(socket), QVariant("line-3"),
                                          QVariant(socket), QVariant(20)})
                    q.addBindValue(v);
                if (!q.exec()) return Fail(q.lastError().text());
                while (q.next())
                    ++rows;
            }
        }
        std::printf("hold count of a socket: %.3f ms (%lld rows read in %d counts)\n",
                    Seconds(t) * 1e3 / (kRounds * 8), rows, kRounds * 8);
    }
    std::FILE* sink = std::fopen("/dev/null", "w");
    RecordFilter lastHour;
    lastHour.sinceMs = now - 3600 * 1000;
    t.restart();
    cpu = CpuSeconds();
    long long n = 0;
    RecordWriter writer(sink, ExportFormat::Csv);
    writer.Begin();
    ForEachRecord(
        db, lastHour,
        [&](const StoredRecord& r) {
            writer.Write(r);
            ++n;
        },
        &error);
    writer.End();
    std::printf("records of the last hour (%lld) as CSV: %.3f s (CPU %.3f s)\n", n, Seconds(t),
                CpuSeconds() - cpu);
    std::fclose(sink);
    db.close();
    return 0;
}
