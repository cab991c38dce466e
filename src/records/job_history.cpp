/*
 * Looks up a job's id by the four fields that identify it, and fills a production tally for a job
 * from the journal's per-job counts. ReadJobTally adds each count row to the tally, keeps the
 * newest failing command and result per channel, then reads that failure's message and end from
 * the individual records and notes it.
 */
#include "records/job_history.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <map>

#include "host/command_table.h"

namespace vexlon::records {

namespace {

// The newest failure of one channel: its command, result kind and end.
struct Newest {
    QString command;
    QString result;
    qint64 endedMs = 0;
};

}  // namespace

// Gives no value both when the query fails and when no job matches, so only the error text tells
// the two apart.
std::optional<qint64> FindJob(QSqlDatabase& db, const RecordJob& job, QString* error) {
    QSqlQuery q(db);
    if (!RunQuery(
            q,
            "SELECT id FROM jobs WHERE part = ? AND image_sha256 = ? AND data_sha256 = ? AND "
            "settings_digest = ?",
            {QString::fromStdString(job.partName), QString::fromStdString(job.imageSha256),
             QString::fromStdString(job.dataSha256), QString::fromStdString(job.settingsDigest)},
            error) ||
        !q.next())
        return std::nullopt;
    return q.value(0).toLongLong();
}

bool ReadJobTally(QSqlDatabase& db, qint64 job, ProductionTally& tally, QString* error) {
    QSqlQuery q(db);
    // The counts the journal keeps per job: a few rows per channel, however many records. A
    // journal of a schema from before the part flag is read as it stands, by the same rule.
    const QString parts = db.record("job_counts").contains("part")
                              ? QString("part = 1")
                              : QString::fromStdString(SqlPartCondition(""));
    if (!RunQuery(q,
                  "SELECT command, channel, result, parts, last_ms FROM job_counts WHERE "
                  "job_id = ? AND " +
                      parts,
                  {job}, error))
        return false;
    std::map<int, Newest> newest;
    while (q.next()) {
        const QString command = q.value(0).toString();
        const int channel = q.value(1).toInt();
        const QString result = q.value(2).toString();
        const bool good = result == "ok";
        tally.AddCount(channel, good, q.value(3).toLongLong());
        const qint64 ended = q.value(4).toLongLong();
        // Ties on end time go to the later row; the default end of 0 still lets a failure ended at
        // 0 be kept.
        if (!good && ended >= newest[channel].endedMs) newest[channel] = {command, result, ended};
    }
    // The loop ends the same way on a read error as at the end of the rows, so the error is
    // checked here.
    if (q.lastError().isValid()) {
        *error = q.lastError().text();
        return false;
    }
    for (const auto& [channel, failure] : newest) {
        QSqlQuery m(db);
        if (!RunQuery(m,
                      "SELECT message, ended_ms FROM results WHERE job_id = ? AND command = ? AND "
                      "channel = ? AND result = ? ORDER BY ended_ms DESC LIMIT 1",
                      {job, failure.command, channel, failure.result}, error))
            return false;
        // No matching record means no failure is noted for that channel.
        if (m.next())
            tally.NoteFailure(channel, m.value(0).toString().toStdString(),
                              m.value(1).toLongLong());
    }
    return true;
}

}  // namespace vexlon::records
