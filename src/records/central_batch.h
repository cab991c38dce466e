// Writes a batch of journal records into the central database in one transaction: the jobs
// and runs they point to are made (or found) a batch at a time, the records go in one
// statement, and a record the central database already holds (same station and station
// sequence number) is left as it is, so a resend never doubles one.
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>
#include <map>
#include <vector>

#include "core/serial_duplicate.h"

namespace vexlon::records {

// One journal record with its job and run, as read for shipping.
struct ForwardRow {
    QVariantList result;  // station, station_seq, project .. held (without run and job)
    QVariantList job;     // part, image, data, settings, crc, acc
    QVariantList run;     // station, number, started_ms, command
    qint64 seq = 0;
};

class CentralBatch {
  public:
    explicit CentralBatch(QSqlDatabase& db) : db_(db) {}

    // All rows or none: false with the reason, and the central database unchanged. found gets
    // the serial numbers of the rows that other stations already had in good parts of the job.
    bool Write(const std::vector<ForwardRow>& rows, std::vector<SerialDuplicate>& found,
               QString* error);

  private:
    struct Table;
    using Ids = std::map<QString, qint64>;
    bool Resolve(const Table& table, const std::vector<const QVariantList*>& keys, Ids& ids,
                 QString* error);
    bool InsertResults(const std::vector<ForwardRow>& rows, QString* error);
    bool FindDuplicates(const std::vector<ForwardRow>& rows, std::vector<SerialDuplicate>& found,
                        QString* error);

    QSqlDatabase& db_;
    // Central ids of jobs and runs already seen on this connection.
    Ids jobs_;
    Ids runs_;
};

}  // namespace vexlon::records
