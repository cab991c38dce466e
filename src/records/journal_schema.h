// The journal's tables, as numbered forward migrations. A file is brought to the newest schema
// when it is opened for writing; a file from a newer program is refused and left untouched.
#pragma once

#include <QSqlDatabase>
#include <QString>

namespace vexlon::records {

inline constexpr int kSchemaVersion = 9;
// The oldest schema the queries read as it stands (the columns they read are all there).
inline constexpr int kOldestReadableVersion = 1;

// The results the hold judges a socket by (parts of the commands that judge one, not the units'
// own runs, not interrupted), as a condition over a results row: the hold's index is made with
// it and the hold's queries say it the same way, so that SQLite reads that index.
QString HoldPartSql();
// 128 random bits as 32 hex digits: what a journal is known by centrally.
QString NewJournalId();
// The schema version of the open database: 0 for an empty file, -1 (error set) when it cannot
// be read.
int SchemaVersion(QSqlDatabase& db, QString* error);
// Applies the missing migrations; false with the reason when the file is not a journal of this
// program, is newer than it, or cannot be written. A toVersion below the newest leaves the file
// as an older program made it, so that bringing such files forward can be measured.
bool MigrateJournal(QSqlDatabase& db, QString* error, int toVersion = kSchemaVersion);
// Brings the file to the newest schema and proves it takes a record, in one write transaction;
// false with the reason otherwise (SQLite's "database is locked" when another program holds it
// beyond the busy time-out).
bool PrepareJournal(QSqlDatabase& db, QString* error);
// Whether a journal of the newest schema takes a record now; nothing is left written.
bool ProbeJournal(QSqlDatabase& db, QString* error);

}  // namespace vexlon::records
