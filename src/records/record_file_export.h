// The records of a filter written to a file, in the format `vexlon-cli records` prints.
#pragma once

#include <QSqlDatabase>
#include <QString>

#include "core/file_access.h"
#include "records/record_export.h"
#include "records/record_query.h"

namespace vexlon::records {

// Writes the matching records to path (replacing it) and tells how many; false with the
// reason when the file cannot be written or the journal not read (no partial file is left).
// The export is made with the access from its first byte: it holds what the journal holds.
bool ExportRecordsToFile(QSqlDatabase& db, const RecordFilter& filter, ExportFormat format,
                         const QString& path, qint64* count, QString* error,
                         const FileAccess& access = PrivateFiles());

}  // namespace vexlon::records
