// The journal counts its yield by the hour: a yield over any time range, station, job and
// result must count exactly the parts a plain count of the records gives, whether the range
// cuts hours or falls on their edges, and for times before the epoch's first hour; a journal of
// the schema before parts were told from other records counts the same once brought forward.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <algorithm>
#include <optional>
#include <vector>

#include "host/command_table.h"
#include "records/journal_schema.h"
#include "records/journal_store.h"
#include "records/record_query.h"

namespace vexlon::records {
namespace {

constexpr qint64 kHour = 3600 * 1000;
constexpr qint64 kBase = 20000LL * 24 * kHour;  // a midnight, UTC

Record Sample(qint64 endedMs, int i) {
    Record r;
    r.station = i % 3 == 0 ? "line-1" : "line-2";
    r.startedMs = endedMs - 1000;
    r.endedMs = endedMs;
    // Parts among downloads, checks and reads, some of them interrupted.
    static const char* const kCommands[] = {"auto",    "download", "auto",    "blank-check",
                                            "program", "read-id",  "offline", "auto"};
    r.command = kCommands[i % 8];
    r.channel = i % 4 + 1;
    r.port = "/dev/ttyUSB" + std::to_string(i % 4);
    r.device = i % 5 == 0 ? "" : "VCP" + std::to_string(i % 4);
    r.job.partName = i % 2 ? "part-a" : "part-b";
    r.job.imageSha256 = std::string(64, 'a');
    r.run.number = static_cast<std::uint64_t>(i / 4 + 1);
    r.run.startedMs = endedMs - 2000;
    r.run.command = "auto";
    r.result = i % 11 == 0  ? RecordResult::Interrupted
               : i % 7 == 0 ? RecordResult::Failed
                            : RecordResult::Good;
    r.status = i % 7 == 0 ? 0x31 : -1;
    r.message = i % 7 == 0 ? (i % 2 ? "verify failed" : "no answer") : "";
    return r;
}

// Times on, next to and between hour edges over a few hours, and a few near the epoch.
std::vector<qint64> Times() {
    std::vector<qint64> t = {-kHour - 5, -1, 0, 1, kHour - 1, kHour, kHour + 1, 2 * kHour};
    for (qint64 h = 0; h < 6; ++h)
        for (qint64 at : {0LL, 1LL, 17 * 60000LL, kHour / 2, kHour - 1})
            t.push_back(kBase + h * kHour + at);
    return t;
}

struct Case {
    const char* name;
    std::optional<qint64> since, until;
    QString station;
    QString result;
    bool firstJobOnly = false;
};

// Writes the sample records into a journal at the current schema; the records as written.
std::vector<Record> WriteSamples(const QString& path) {
    std::vector<Record> written;
    JournalStore store;
    QString error;
    EXPECT_TRUE(store.Open(path, &error)) << error.toStdString();
    std::vector<JournalEntry> entries;
    int i = 0;
    for (qint64 t : Times())
        for (int k = 0; k < 3; ++k, ++i) {
            written.push_back(Sample(t, i));
            entries.push_back({false, false, written.back(), 0, 0});
        }
    EXPECT_TRUE(store.Write(entries, &error)) << error.toStdString();
    return written;
}

// The yield of every case read from the journal at path against a plain count of the parts
// among the records written.
void ExpectTheYieldOfThePlainCount(const QString& path, const std::vector<Record>& written) {
    QSqlDatabase db;
    QString error;
    ASSERT_TRUE(OpenJournalForReading(db, path, "yield-hours", &error)) << error.toStdString();
    ASSERT_TRUE(db.tables().contains("yield_hours"));
    const std::vector<Case> cases = {
        {"all", {}, {}, {}, {}},
        {"since an edge", kBase + kHour, {}, {}, {}},
        {"since a ms after an edge", kBase + kHour + 1, {}, {}, {}},
        {"since a ms before an edge", kBase + kHour - 1, {}, {}, {}},
        {"until an edge", {}, kBase + 3 * kHour, {}, {}},
        {"until a ms after an edge", {}, kBase + 3 * kHour + 1, {}, {}},
        {"inside one hour", kBase + 2 * kHour + 1, kBase + 2 * kHour + kHour / 2 + 1, {}, {}},
        {"across hours, cut at both ends", kBase + 17 * 60000, kBase + 4 * kHour + 1, {}, {}},
        {"whole hours", kBase + kHour, kBase + 4 * kHour, {}, {}},
        {"near the epoch", -kHour, kHour + 1, {}, {}},
        {"until before since", kBase + 3 * kHour, kBase + kHour, {}, {}},
        {"station", kBase + 1, {}, "line-1", {}},
        {"failures", {}, kBase + 5 * kHour + 1, {}, "ng"},
        {"good parts of one job", kBase + kHour / 2, {}, {}, "ok", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordFilter f;
        f.sinceMs = c.since;
        f.untilMs = c.until;
        f.station = c.station;
        f.result = c.result;
        if (c.firstJobOnly) f.job = 1;
        YieldReport expected;
        for (const Record& r : written) {
            const bool good = r.result == RecordResult::Good;
            if (!IsPart(r.command, RecordResultName(r.result)) ||
                (c.since && r.endedMs < *c.since) || (c.until && r.endedMs >= *c.until) ||
                (!c.station.isEmpty() && c.station.toStdString() != r.station) ||
                (c.result == "ok" && !good) || (c.result == "ng" && good) ||
                (c.firstJobOnly && r.job.partName != written.front().job.partName))
                continue;
            const QString unit = QString::fromStdString(r.device.empty() ? r.port : r.device);
            for (YieldLine* line :
                 {&expected.channels[r.channel], &expected.units[unit], &expected.total}) {
                ++line->parts;
                if (good)
                    ++line->good;
                else
                    ++line->failures[QString::fromStdString(r.message)];
            }
        }
        YieldReport got;
        ASSERT_TRUE(ComputeYield(db, f, got, &error)) << error.toStdString();
        EXPECT_EQ(got.total.parts, expected.total.parts);
        EXPECT_EQ(got.total.good, expected.total.good);
        EXPECT_EQ(got.total.failures, expected.total.failures);
        for (const auto& [channel, line] : expected.channels) {
            EXPECT_EQ(got.channels[channel].parts, line.parts) << "channel " << channel;
            EXPECT_EQ(got.channels[channel].failures, line.failures) << "channel " << channel;
        }
        for (const auto& [unit, line] : expected.units)
            EXPECT_EQ(got.units[unit].good, line.good) << unit.toStdString();
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("yield-hours");
}

// Every row of a journal's table as text, sorted.
QStringList Rows(QSqlDatabase& db, const QString& table) {
    QStringList rows;
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec("SELECT * FROM " + table)) << q.lastError().text().toStdString();
    while (q.next()) {
        QStringList row;
        for (int i = 0; i < q.record().count(); ++i)
            row << q.value(i).toString();
        rows << row.join('|');
    }
    rows.sort();
    return rows;
}

TEST(YieldHours, CountsWhatAPlainCountOfThePartsGives) {
    QTemporaryDir dir;
    const QString path = dir.filePath("journal.sqlite3");
    const std::vector<Record> written = WriteSamples(path);
    ASSERT_FALSE(written.empty());
    // The samples hold every kind of record the yield must leave out.
    EXPECT_TRUE(std::any_of(written.begin(), written.end(), [](const Record& r) {
        return r.command == "auto" && r.result == RecordResult::Interrupted;
    }));
    ExpectTheYieldOfThePlainCount(path, written);
}

// The same records in a journal of the schema before the part flag, as a program of then kept
// it (its triggers counted every record): read as it stands, the yield counts parts alone;
// brought forward, its hourly and per-job counts are those of a journal kept at the current
// schema from the start.
TEST(YieldHours, AnOlderJournalsCountsAreMadeAnewFromItsRecords) {
    constexpr int kBeforeThePartFlag = 6;
    QTemporaryDir dir;
    const QString current = dir.filePath("current.sqlite3");
    const QString old = dir.filePath("old.sqlite3");
    const std::vector<Record> written = WriteSamples(current);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "old-journal");
        db.setDatabaseName(old);
        ASSERT_TRUE(db.open());
        QString error;
        ASSERT_TRUE(MigrateJournal(db, &error, kBeforeThePartFlag)) << error.toStdString();
        ASSERT_EQ(SchemaVersion(db, &error), kBeforeThePartFlag);
        QSqlQuery q(db);
        // The old schema's columns of the records; later versions added more.
        QStringList columns;
        for (int i = 0; i < db.record("results").count(); ++i)
            columns << db.record("results").fieldName(i);
        const QString results = columns.join(", ");
        for (const QString& sql :
             {"ATTACH DATABASE '" + current + "' AS current", QString("BEGIN"),
              QString("INSERT INTO main.jobs SELECT * FROM current.jobs"),
              QString("INSERT INTO main.runs SELECT * FROM current.runs"),
              QString("INSERT INTO main.results (%1) SELECT %1 FROM current.results").arg(results),
              QString("COMMIT"), QString("DETACH DATABASE current")})
            ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << q.lastError().text().toStdString();
        ASSERT_FALSE(db.record("yield_hours").contains("part"));
        db.close();
    }
    QSqlDatabase::removeDatabase("old-journal");
    ExpectTheYieldOfThePlainCount(old, written);
    {
        JournalStore store;
        QString error;
        ASSERT_TRUE(store.Open(old, &error)) << error.toStdString();
        JournalStore kept;
        ASSERT_TRUE(kept.Open(current, &error)) << error.toStdString();
        for (const char* table : {"yield_hours", "job_counts"}) {
            SCOPED_TRACE(table);
            const QStringList rows = Rows(store.Db(), table);
            EXPECT_FALSE(rows.isEmpty());
            EXPECT_EQ(rows, Rows(kept.Db(), table));
        }
    }
    ExpectTheYieldOfThePlainCount(old, written);
}

}  // namespace
}  // namespace vexlon::records
