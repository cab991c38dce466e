// The central database's tables: those of the journal, with the journal's id and its own
// sequence number beside the central one, unique per journal. Rows shipped before journals had
// ids keep the key of their time, the station and its sequence number.
//
// An administrator sets the database up once (InitCentral): the tables, their version and the
// group role vexlon_station, which may insert and read and nothing more. A station only checks
// the version at connect; it makes or brings forward the tables itself only when the database
// has no version yet and its login may do so.
#pragma once

#include <QSqlDatabase>
#include <QString>

namespace vexlon::records {

// The version of the central tables this program writes; kept in central_schema.
inline constexpr int kCentralSchemaVersion = 3;
inline constexpr const char* kStationRole = "vexlon_station";

// Makes or brings forward the tables, the version and the station role, and grants the role
// what a station needs. Creates no login and handles no password.
bool InitCentral(QSqlDatabase& db, QString* error);
// At a station's connect: true when the tables are of the version this program writes. A
// database without a version is set up here when the login may; otherwise, and for a version
// this program does not know, false with a message naming `vexlon-cli records init-central`.
bool EnsureCentralSchema(QSqlDatabase& db, QString* error);

}  // namespace vexlon::records
