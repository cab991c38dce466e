#include "records/central_batch.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <algorithm>

#include "host/command_table.h"
namespace vexlon::records {

namespace {

// Runs follow one another, so the ids of old ones are not asked for again.
constexpr std::size_t kRunsKept = 20000;

// A column's values as one PostgreSQL array: a batch of any size is a statement with one
// parameter a column, parsed once, in place of a parameter for every value.
QString ArrayOf(const std::vector<const QVariantList*>& rows, int column, bool text) {
    QString out = "{";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i) out += ',';
        if ((*rows[i])[column].isNull()) {
            out += "NULL";
            continue;
        }
        const QString v = (*rows[i])[column].toString();
        if (!text) {
            out += v;
            continue;
        }
        out += '"';
        for (const QChar c : v) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        out += '"';
    }
    return out + '}';
}

// unnest(?::text[], ?::bigint[], ..) for the types given, with the rows' order as "ord".
QString Unnest(const QStringList& types, const QString& names) {
    QStringList arrays;
    for (const QString& t : types)
        arrays << "?::" + t + "[]";
    return "unnest(" + arrays.join(", ") + ") WITH ORDINALITY AS t(" + names + ", ord)";
}

// The values are bound after the arrays, in the order their places come in the statement.
bool Exec(QSqlQuery& q, const QString& sql, const std::vector<const QVariantList*>& rows,
          const QStringList& types, QString* error, const QVariantList& values = {}) {
    q.setForwardOnly(true);
    if (!q.prepare(sql)) {
        *error = q.lastError().text();
        return false;
    }
    for (int c = 0; c < types.size(); ++c)
        q.addBindValue(ArrayOf(rows, c, types[c] == "text"));
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (q.exec()) return true;
    *error = q.lastError().text();
    return false;
}

QString KeyOf(const QVariantList& values, int keyFields) {
    QString key;
    for (int i = 0; i < keyFields; ++i)
        key += values[i].toString() + QChar(0x1F);
    return key;
}

}  // namespace

struct CentralBatch::Table {
    const char* name;
    const char* columns;
    QStringList types;
    int keyFields;  // the first ones, the table's unique key
};

// Makes the rows of the keys not known yet (a row that is there already stays), then reads
// their ids back: two statements for any number of keys.
bool CentralBatch::Resolve(const Table& table, const std::vector<const QVariantList*>& keys,
                           Ids& ids, QString* error) {
    std::vector<const QVariantList*> missing;
    for (const QVariantList* key : keys) {
        const QString k = KeyOf(*key, table.keyFields);
        if (ids.count(k) == 0) {
            ids[k] = -1;
            missing.push_back(key);
        }
    }
    if (missing.empty()) return true;
    const QString columns = table.columns;
    const QStringList keyColumns = columns.split(", ").mid(0, table.keyFields);
    QStringList match;
    for (const QString& c : keyColumns)
        match << "c." + c + " = t." + c;
    QSqlQuery q(db_);
    if (!Exec(q,
              QString("INSERT INTO %1 (%2) SELECT %2 FROM %3 ORDER BY ord ON CONFLICT DO NOTHING")
                  .arg(table.name, columns, Unnest(table.types, columns)),
              missing, table.types, error) ||
        !Exec(q,
              QString("SELECT c.id, c.%1 FROM %2 c JOIN %3 ON %4")
                  .arg(keyColumns.join(", c."), table.name,
                       Unnest(table.types.mid(0, table.keyFields), keyColumns.join(", ")),
                       match.join(" AND ")),
              missing, table.types.mid(0, table.keyFields), error))
        return false;
    while (q.next()) {
        QVariantList found;
        for (int i = 1; i <= table.keyFields; ++i)
            found << q.value(i);
        ids[KeyOf(found, table.keyFields)] = q.value(0).toLongLong();
    }
    for (const QVariantList* key : missing) {
        if (ids[KeyOf(*key, table.keyFields)] < 0) {
            *error = QString("the central database did not give the %1 row back").arg(table.name);
            return false;
        }
    }
    return true;
}

namespace {

const QString kResultColumns =
    "station, station_seq, project, started_ms, ended_ms, command, channel, port, device, "
    "unit_model, serial_on, serial_start, serial_increment, result, status, message, offline, "
    "held, host_version, journal_id, serial_big_endian, downloaded_ms, host_counter, "
    "serial_space, socket, run_id, job_id";
const QStringList kResultTypes = {"text",   "bigint", "text", "bigint", "bigint", "text",  "int",
                                  "text",   "text",   "text", "int",    "bigint", "int",   "text",
                                  "int",    "text",   "int",  "int",    "text",   "text",  "int",
                                  "bigint", "bigint", "text", "text",   "bigint", "bigint"};

constexpr int kJournalIdColumn = 19;

// Whether central row c says what batch row t says: every column but the keys.
QString SameContent() {
    static const QString kSame = [] {
        QStringList same;
        for (const QString& c : kResultColumns.split(", "))
            if (c != "station_seq" && c != "journal_id")
                same << "c." + c + " IS NOT DISTINCT FROM t." + c;
        return same.join(" AND ");
    }();
    return kSame;
}

}  // namespace

bool CentralBatch::InsertResults(const std::vector<ForwardRow>& rows, std::vector<qint64>& inserted,
                                 QString* error) {
    std::vector<QVariantList> values;
    values.reserve(rows.size());
    std::vector<const QVariantList*> all;
    for (const ForwardRow& row : rows) {
        values.push_back(row.result);
        values.back() << runs_.at(KeyOf(row.run, 3)) << jobs_.at(KeyOf(row.job, 4));
        all.push_back(&values.back());
    }
    const QString batch = Unnest(kResultTypes, kResultColumns);
    QSqlQuery q(db_);
    // Inserted in the journal's order, so the central sequence follows it. What the central
    // database holds already under an id the journal carried before is there already.
    if (!Exec(q,
              QString("INSERT INTO results (%1) SELECT %1 FROM %2 WHERE NOT EXISTS (SELECT 1 "
                      "FROM results c WHERE c.journal_id = ANY(string_to_array(?, ' ')) AND "
                      "c.station_seq = t.station_seq AND %3) ORDER BY ord "
                      "ON CONFLICT DO NOTHING RETURNING seq")
                  .arg(kResultColumns, batch, SameContent()),
              all, kResultTypes, error, {rows.front().formerIds}))
        return false;
    while (q.next())
        inserted.push_back(q.value(0).toLongLong());
    // A key held with other content: another journal carries this one's id.
    if (!Exec(q,
              QString("SELECT t.station_seq, c.station, t.station, t.journal_id FROM %1 JOIN "
                      "results c ON c.journal_id = t.journal_id AND c.station_seq = "
                      "t.station_seq WHERE NOT (%2) ORDER BY ord LIMIT 1")
                  .arg(batch, SameContent()),
              all, kResultTypes, error))
        return false;
    if (!q.next()) return true;
    *error = QString(
                 "the central database holds record %1 of journal %2 with other content, from "
                 "station \"%3\"; this journal (station \"%4\") carries the same id, as a "
                 "copied journal does, and ships nothing until it has an id of its own: run "
                 "vexlon-cli records new-journal-id with its records file")
                 .arg(q.value(0).toLongLong())
                 .arg(q.value(3).toString(), q.value(1).toString(), q.value(2).toString());
    return false;
}

// Checked in the batch's own transaction: a batch is either in with its check done, or sent
// again and checked again. Only the records the batch put in are checked, so a resend tells
// nothing twice. Another journal is another station, whatever its name; records from before
// journals had ids are told apart by the station's name.
bool CentralBatch::FindDuplicates(const std::vector<qint64>& inserted,
                                  const std::vector<qint64>& resent, const QString& journal,
                                  std::vector<SerialDuplicate>& found, QString* error) {
    if (inserted.empty() && resent.empty()) return true;
    const auto array = [](const std::vector<qint64>& values) {
        QString text = "{";
        for (std::size_t i = 0; i < values.size(); ++i)
            text += (i ? "," : "") + QString::number(values[i]);
        return text + '}';
    };
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    q.prepare(
        // Each half of the batch's rows found through its own unique index: an OR of the two
        // would read every record centrally for every batch.
        "WITH n AS (SELECT * FROM results WHERE seq = ANY(?::bigint[]) UNION "
        "SELECT * FROM results WHERE journal_id = ? AND station_seq = ANY(?::bigint[])) "
        // Units number their parts from a download's start value, and the host never learns
        // more: a start value of the serial space that another station also downloaded is told
        // once per start value and station, with the other's first such download, however many
        // units on either side had it. Rows from before spaces are compared by their job.
        "SELECT n.serial_start, o.station, min(o.ended_ms), min(j.part), "
        "coalesce(n.serial_space, '') FROM n "
        "JOIN results o ON (o.serial_space = n.serial_space OR (o.serial_space IS NULL AND "
        "o.job_id = n.job_id)) AND o.serial_start = n.serial_start "
        "AND o.serial_on = 1 AND o.result = 'ok' AND o.command = n.command "
        // Another journal is another station's; rows from before journal ids tell by name.
        "AND NOT coalesce(o.journal_id = n.journal_id, o.station = n.station) "
        "JOIN jobs j ON j.id = n.job_id WHERE n.serial_on = 1 AND n.result = 'ok' "
        "AND n.command = ? "
        // A download run's records may reach the central database in several batches: the
        // start value is told with the first of them.
        "AND NOT EXISTS (SELECT 1 FROM results p WHERE p.serial_space = n.serial_space "
        "AND p.serial_start = n.serial_start AND p.serial_on = 1 AND p.result = 'ok' "
        "AND p.run_id = n.run_id AND p.seq < n.seq AND p.seq NOT IN (SELECT seq FROM n)) "
        "GROUP BY n.serial_space, n.serial_start, o.station ORDER BY min(n.seq), "
        "2");
    q.addBindValue(array(inserted));
    q.addBindValue(journal);
    q.addBindValue(array(resent));
    q.addBindValue(QString::fromUtf8(CommandOf(CommandId::Download).word));
    if (!q.exec()) {
        *error = q.lastError().text();
        return false;
    }
    while (q.next()) {
        SerialDuplicate d;
        d.serial = static_cast<std::uint32_t>(q.value(0).toLongLong());
        d.otherStation = q.value(1).toString().toStdString();
        d.otherEndedUtc = QDateTime::fromMSecsSinceEpoch(q.value(2).toLongLong())
                              .toUTC()
                              .toString(Qt::ISODate)
                              .toStdString();
        d.part = q.value(3).toString().toStdString();
        d.space = q.value(4).toString().toStdString();
        found.push_back(std::move(d));
    }
    return true;
}

// The planner takes a table without statistics for an empty one, and autovacuum makes them only
// a minute or so after the rows come: a young central database would have the duplicate check
// read every record for every batch, its cost growing with the square of the backlog. While the
// records changed since the last statistics are as many as those they count, they are made anew
// (so a few times in all, as the table doubles). Only the tables' owner may; for a station's own
// login autovacuum catches up.
void CentralBatch::KeepStatistics() {
    QSqlQuery q(db_);
    if (!q.exec("SELECT s.n_mod_since_analyze, greatest(c.reltuples, 0) FROM pg_stat_user_tables s "
                "JOIN pg_class c ON c.oid = s.relid WHERE s.relname = 'results' "
                "AND s.schemaname = current_schema() AND pg_has_role(c.relowner, 'USAGE')") ||
        !q.next())
        return;
    const double changed = q.value(0).toDouble();
    if (changed >= 5000 && changed >= q.value(1).toDouble()) q.exec("ANALYZE results");
}

bool CentralBatch::Write(const std::vector<ForwardRow>& rows, std::vector<SerialDuplicate>& found,
                         QString* error) {
    static const Table kJobs = {"jobs",
                                "part, image_sha256, data_sha256, settings_digest, crc, acc",
                                {"text", "text", "text", "text", "int", "int"},
                                4};
    static const Table kRuns = {
        "runs", "station, number, started_ms, command", {"text", "bigint", "bigint", "text"}, 3};
    if (runs_.size() > kRunsKept) runs_.clear();
    std::vector<const QVariantList*> jobs, runs;
    for (const ForwardRow& row : rows) {
        jobs.push_back(&row.job);
        runs.push_back(&row.run);
    }
    if (!db_.transaction()) {
        *error = db_.lastError().text();
        return false;
    }
    bool ok = Resolve(kJobs, jobs, jobs_, error) && Resolve(kRuns, runs, runs_, error);
    std::vector<qint64> inserted;
    ok = ok && InsertResults(rows, inserted, error);
    const QString journal = rows.front().result[kJournalIdColumn].toString();
    std::vector<qint64> resent;
    if (journal == unconfirmedJournal_) {
        for (const ForwardRow& row : rows)
            if (unconfirmed_.count(row.seq)) resent.push_back(row.seq);
    }
    std::vector<SerialDuplicate> duplicates;
    ok = ok && FindDuplicates(inserted, resent, journal, duplicates, error);
    if (ok && db_.commit()) {
        KeepStatistics();
        unconfirmed_.clear();
        found.insert(found.end(), duplicates.begin(), duplicates.end());
        return true;
    }
    if (ok) {
        *error = db_.lastError().text();
        unconfirmedJournal_ = journal;
        unconfirmed_.clear();
        for (const ForwardRow& row : rows)
            unconfirmed_.insert(row.seq);
    }
    // A connection the server has lost is closed already, and rolled back with it.
    if (db_.isOpen()) db_.rollback();
    // Ids made in the rolled-back transaction are gone with it.
    jobs_.clear();
    runs_.clear();
    return false;
}

}  // namespace vexlon::records
