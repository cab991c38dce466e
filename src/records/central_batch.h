// Writes a batch of journal records into the central database in one transaction: the jobs
// and runs they point to are made (or found) a batch at a time, the records go in one
// statement, and a record the central database already holds (same journal and sequence
// number, same content) is left as it is, so a resend never doubles one. The same key with
// other content means two journals carry one id, as a copied journal does: the batch is
// refused, and that journal ships nothing until it is given an id of its own.
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>
#include <map>
#include <set>
#include <vector>

#include "core/serial_duplicate.h"

namespace vexlon::records {

// One journal record with its job and run, as read for shipping.
struct ForwardRow {
    // station, station_seq, project .. held, host_version, journal_id (without run and job);
    // a null journal_id for a record shipped under the station's key before the journal had
    // an id.
    QVariantList result;
    QVariantList job;  // part, image, data, settings, crc, acc
    QVariantList run;  // station, number, started_ms, command
    qint64 seq = 0;
    // The ids the journal carried before its own, space-separated: a record the central
    // database holds under one of them with the same content is not shipped again.
    QString formerIds;
};

class CentralBatch {
  public:
    explicit CentralBatch(QSqlDatabase& db) : db_(db) {}

    // All rows or none: false with the reason, and the central database unchanged. found gets
    // the serial numbers of the rows this batch put in that other journals already had in good
    // parts of the job.
    bool Write(const std::vector<ForwardRow>& rows, std::vector<SerialDuplicate>& found,
               QString* error);

  private:
    struct Table;
    using Ids = std::map<QString, qint64>;
    bool Resolve(const Table& table, const std::vector<const QVariantList*>& keys, Ids& ids,
                 QString* error);
    bool InsertResults(const std::vector<ForwardRow>& rows, std::vector<qint64>& inserted,
                       QString* error);
    bool FindDuplicates(const std::vector<qint64>& inserted, const std::vector<qint64>& resent,
                        const QString& journal, std::vector<SerialDuplicate>& found,
                        QString* error);
    void KeepStatistics();

    QSqlDatabase& db_;
    // Central ids of jobs and runs already seen on this connection.
    Ids jobs_;
    Ids runs_;
    // The journal and sequence numbers of a batch whose commit was sent but never answered: it
    // may be in, its duplicates untold, so its resend is checked as if it went in now.
    QString unconfirmedJournal_;
    std::set<qint64> unconfirmed_;
};

}  // namespace vexlon::records
