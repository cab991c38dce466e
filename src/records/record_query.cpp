#include "records/record_query.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <vector>

#include "host/command_table.h"

namespace vexlon::records {

namespace {

// The WHERE clause of a filter and its values, in order; with partsOnly, of the records that
// are parts alone.
QString Where(const RecordFilter& f, QVariantList& values, bool partsOnly = false) {
    QStringList terms;
    if (partsOnly) terms << QString::fromStdString(SqlPartCondition("r."));
    if (f.sinceMs) {
        terms << "r.ended_ms >= ?";
        values << *f.sinceMs;
    }
    if (f.untilMs) {
        terms << "r.ended_ms < ?";
        values << *f.untilMs;
    }
    if (!f.station.isEmpty()) {
        terms << "r.station = ?";
        values << f.station;
    }
    if (f.job) {
        terms << "r.job_id = ?";
        values << *f.job;
    }
    if (f.result == "ok") terms << "r.result = 'ok'";
    if (f.result == "ng") terms << "r.result <> 'ok'";
    return terms.isEmpty() ? QString() : " WHERE " + terms.join(" AND ");
}

// Every column of a record with its job's, in the order ReadRecord takes them. A journal of
// an older schema, read as it stands, has no host version yet, and its serial columns hold the
// host's counter: no downloaded block.
QString RecordSelect(const QSqlDatabase& db) {
    const QSqlRecord results = db.record("results");
    const bool versioned = results.contains("host_version");
    const bool downloads = results.contains("downloaded_ms");
    const bool spaces = results.contains("serial_space");
    const bool sockets = results.contains("socket");
    return QString(
               "SELECT r.seq, r.station, r.run_id, r.job_id, r.project, r.started_ms, r.ended_ms, "
               "r.command, r.channel, r.port, r.device, r.unit_model, r.serial_on, "
               "r.serial_start, r.serial_increment, r.result, r.status, r.message, r.offline, "
               "r.held, j.part, j.image_sha256, j.data_sha256, j.settings_digest, j.crc, j.acc, "
               "%1, %2, %3, %4 FROM results r JOIN jobs j ON j.id = r.job_id")
        .arg(versioned ? "r.host_version" : "''")
        .arg(downloads ? "r.serial_big_endian, r.downloaded_ms, r.host_counter"
                       : "0, NULL, CASE WHEN r.serial_on = 1 THEN r.serial_start END")
        .arg(spaces ? "r.serial_space" : "NULL")
        .arg(sockets ? "r.socket" : "r.port");
}

void ReadRecord(const QSqlQuery& q, StoredRecord& s) {
    int i = 0;
    s.seq = q.value(i++).toLongLong();
    s.station = q.value(i++).toString();
    s.run = q.value(i++).toLongLong();
    s.job = q.value(i++).toLongLong();
    s.project = q.value(i++).toString();
    s.startedMs = q.value(i++).toLongLong();
    s.endedMs = q.value(i++).toLongLong();
    s.command = q.value(i++).toString();
    s.channel = q.value(i++).toInt();
    s.port = q.value(i++).toString();
    s.device = q.value(i++).toString();
    s.unitModel = q.value(i++).toString();
    s.serialOn = q.value(i++).toInt() != 0;
    s.serialStart = q.value(i++).toLongLong();
    s.serialIncrement = q.value(i++).toInt();
    s.result = q.value(i++).toString();
    s.status = q.value(i++).toInt();
    s.message = q.value(i++).toString();
    s.offline = q.value(i++).toInt() != 0;
    s.held = q.value(i++).toInt() != 0;
    s.part = q.value(i++).toString();
    s.imageSha256 = q.value(i++).toString();
    s.dataSha256 = q.value(i++).toString();
    s.settingsDigest = q.value(i++).toString();
    s.crc = q.value(i++).toInt();
    s.acc = q.value(i++).toInt();
    s.hostVersion = q.value(i++).toString();
    s.serialBigEndian = q.value(i++).toInt() != 0;
    s.downloadedMs = q.value(i++).toLongLong();
    const QVariant counter = q.value(i++);
    s.hostCounter = counter.isNull() ? -1 : counter.toLongLong();
    s.serialSpace = q.value(i++).toString();
    s.socket = q.value(i++).toString();
}

// A query that ran out of rows, or stopped on an error that then is the answer.
bool Finished(const QSqlQuery& q, QString* error) {
    if (!q.lastError().isValid()) return true;
    *error = q.lastError().text();
    return false;
}

}  // namespace

bool RunQuery(QSqlQuery& q, const QString& sql, const QVariantList& values, QString* error) {
    q.setForwardOnly(true);
    if (!q.prepare(sql)) {
        *error = q.lastError().text();
        return false;
    }
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (q.exec()) return true;
    *error = q.lastError().text();
    return false;
}

bool ForEachRecord(QSqlDatabase& db, const RecordFilter& filter,
                   const std::function<void(const StoredRecord&)>& each, QString* error) {
    QVariantList values;
    const QString sql =
        RecordSelect(db) + Where(filter, values) +
        // With a time range, "+ 0" keeps the planner on the time index rather than walking
        // every record in sequence order to skip most of them.
        (filter.sinceMs || filter.untilMs ? " ORDER BY r.seq + 0" : " ORDER BY r.seq");
    QSqlQuery q(db);
    if (!RunQuery(q, sql, values, error)) return false;
    StoredRecord s;
    while (q.next()) {
        ReadRecord(q, s);
        each(s);
    }
    return Finished(q, error);
}

bool ForNewestRecords(QSqlDatabase& db, int limit,
                      const std::function<void(const StoredRecord&)>& each, QString* error) {
    QSqlQuery q(db);
    if (!RunQuery(q, RecordSelect(db) + " ORDER BY r.seq DESC LIMIT ?", {limit}, error))
        return false;
    std::vector<StoredRecord> rows;
    while (q.next()) {
        rows.emplace_back();
        ReadRecord(q, rows.back());
    }
    if (!Finished(q, error)) return false;
    for (auto r = rows.rbegin(); r != rows.rend(); ++r)
        each(*r);
    return true;
}

namespace {

constexpr qint64 kHourMs = 3600 * 1000;

// The yield's groups straight from the records that are parts.
QString YieldFromRecords(const RecordFilter& filter, QVariantList& values) {
    return "SELECT r.channel, r.device, r.port, r.result, r.message, count(*) FROM results r" +
           Where(filter, values, true) +
           " GROUP BY r.channel, r.device, r.port, r.result, r.message";
}

// The same from the hourly counts of the journal: the whole hours inside the filter's time
// range from the counts, the records of the hours it cuts (and of hour 0, which holds the
// times before it too) from the records themselves, through the time index.
QString YieldFromHours(const RecordFilter& filter, QVariantList& values) {
    const qint64 first =
        std::max<qint64>(1, filter.sinceMs ? (*filter.sinceMs + kHourMs - 1) / kHourMs : 1);
    // Whole hours run up to end (not included); without an end of the range, to the last.
    const bool bounded = filter.untilMs.has_value();
    const qint64 end = bounded ? std::max(first, filter.untilMs.value_or(0) / kHourMs) : 0;
    QString hours =
        "SELECT channel, device, port, result, message, parts FROM yield_hours r "
        "WHERE r.part = 1 AND r.hour >= ?";
    values << first;
    if (bounded) {
        hours += " AND r.hour < ?";
        values << end;
    }
    if (!filter.station.isEmpty()) {
        hours += " AND r.station = ?";
        values << filter.station;
    }
    if (filter.job) {
        hours += " AND r.job_id = ?";
        values << *filter.job;
    }
    if (filter.result == "ok") hours += " AND r.result = 'ok'";
    if (filter.result == "ng") hours += " AND r.result <> 'ok'";
    QStringList parts = {hours};
    // The cut hours at either end, each a range of the time index.
    RecordFilter before = filter;
    before.untilMs = filter.untilMs ? std::min(*filter.untilMs, first * kHourMs) : first * kHourMs;
    std::vector<RecordFilter> edges = {before};
    if (bounded) {
        RecordFilter after = filter;
        after.sinceMs = std::max(filter.sinceMs.value_or(0), end * kHourMs);
        edges.push_back(after);
    }
    for (const RecordFilter& edge : edges)
        parts << "SELECT r.channel, r.device, r.port, r.result, r.message, 1 FROM results r" +
                     Where(edge, values, true);
    return "SELECT channel, device, port, result, message, sum(parts) FROM (" +
           parts.join(" UNION ALL ") + ") GROUP BY channel, device, port, result, message";
}

}  // namespace

bool ComputeYield(QSqlDatabase& db, const RecordFilter& filter, YieldReport& report,
                  QString* error) {
    QVariantList values;
    // A journal counts its yield by the hour, telling parts from other records; the central
    // database, and a journal of a schema from before that flag, are read record by record.
    const QString sql = db.record("yield_hours").contains("part")
                            ? YieldFromHours(filter, values)
                            : YieldFromRecords(filter, values);
    QSqlQuery q(db);
    if (!RunQuery(q, sql, values, error)) return false;
    while (q.next()) {
        const int channel = q.value(0).toInt();
        const QString device = q.value(1).toString();
        const QString unit = device.isEmpty() ? q.value(2).toString() : device;
        const bool good = q.value(3).toString() == "ok";
        const QString message = q.value(4).toString();
        const qint64 n = q.value(5).toLongLong();
        for (YieldLine* line : {&report.channels[channel], &report.units[unit], &report.total}) {
            line->parts += n;
            if (good)
                line->good += n;
            else
                line->failures[message.isEmpty() ? QString("(no message)") : message] += n;
        }
    }
    return Finished(q, error);
}

namespace {

// What a socket is in the records, as a list of columns with prefix; SocketKey reads them in
// this order.
QString SocketColumns(const QString& prefix) {
    return prefix + "station, " + prefix + "channel";
}

SocketKey ReadSocket(const QSqlQuery& q, int first) {
    return {q.value(first).toString(), q.value(first + 1).toInt()};
}

}  // namespace

bool ComputePace(QSqlDatabase& db, const RecordFilter& filter, qint64 nowMs, PaceReport& report,
                 QString* error) {
    report = PaceReport{};
    report.toMs = filter.untilMs.value_or(nowMs);
    report.fromMs = filter.sinceMs.value_or(report.toMs - kDefaultPaceRangeMs);
    if (report.fromMs >= report.toMs) {
        *error = "the range ends before it starts";
        return false;
    }
    RecordFilter range = filter;
    range.sinceMs = report.fromMs;
    range.untilMs = report.toMs;
    QVariantList values = {report.toMs - kRecentPaceMs, kLongestCycleMs, kLongestCycleMs};
    // One pass over the range through the time index: the span from the same socket's part
    // before by a window function, the sums per socket around it. Parts that end at the same
    // time may come in either order: the spans between them are 0 either way.
    const QString sql =
        "SELECT " + SocketColumns("") +
        ", count(*), sum(ended_ms - started_ms), "
        "sum(CASE WHEN ended_ms >= ? THEN 1 ELSE 0 END), count(CASE WHEN span <= ? THEN 1 END), "
        "sum(CASE WHEN span <= ? THEN span END) FROM (SELECT " +
        SocketColumns("r.") +
        ", r.started_ms, r.ended_ms, r.ended_ms - lag(r.ended_ms) OVER (PARTITION BY " +
        SocketColumns("r.") + " ORDER BY r.ended_ms) AS span FROM results r" +
        Where(range, values, true) + ") AS parts GROUP BY " + SocketColumns("");
    QSqlQuery q(db);
    if (!RunQuery(q, sql, values, error)) return false;
    while (q.next()) {
        SocketPace& s = report.sockets[ReadSocket(q, 0)];
        s.parts = q.value(2).toLongLong();
        s.operationMs = q.value(3).toLongLong();
        s.cycles = q.value(5).toLongLong();
        s.cycleMs = q.value(6).toLongLong();
        report.parts += s.parts;
        report.recentParts += q.value(4).toLongLong();
    }
    return Finished(q, error);
}

}  // namespace vexlon::records
