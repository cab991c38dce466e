// What the window's production page reads from the journal: a job's counts per channel with
// each channel's newest failure, from the counts the journal keeps per job and one index seek
// per failing channel (never by loading the records).
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <optional>

#include "core/record.h"
#include "recording/production_tally.h"
#include "records/record_query.h"

namespace vexlon::records {

// The journal's id of the job, if it has records of it.
std::optional<qint64> FindJob(QSqlDatabase& db, const RecordJob& job, QString* error);
// Adds the job's parts per channel and result to the tally, and each channel's newest failure.
bool ReadJobTally(QSqlDatabase& db, qint64 job, ProductionTally& tally, QString* error);

}  // namespace vexlon::records
