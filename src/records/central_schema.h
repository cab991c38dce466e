// The central database's tables: those of the journal, with the station's own sequence number
// beside the central one, unique per station.
#pragma once

#include <QSqlDatabase>
#include <QString>

namespace vexlon::records {

bool EnsureCentralSchema(QSqlDatabase& db, QString* error);

}  // namespace vexlon::records
