// The central database's address: postgresql://HOST[:PORT]/DB?user=U. HOST may be a folder
// (percent-encoded, or as ?host=/path) for a Unix socket. A password is never taken from it:
// the driver reads PGPASSWORD or ~/.pgpass.
#pragma once

#include <QSqlDatabase>
#include <QString>

namespace vexlon::records {

struct RecordsUrl {
    QString host;
    int port = 5432;
    QString database;
    QString user;
};

// False with the reason when the text is not such an address.
bool ParseRecordsUrl(const QString& text, RecordsUrl& url, QString* error);
// Adds a QPSQL connection of the given name for the address (not yet opened).
QSqlDatabase AddCentralConnection(const RecordsUrl& url, const QString& connection);

}  // namespace vexlon::records
