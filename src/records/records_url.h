// The central database's address: postgresql://[USER@]HOST[:PORT]/DB[?KEYWORD=VALUE&...], the
// keywords being PostgreSQL's client connection keywords (sslmode, sslrootcert, connect_timeout,
// application_name, ...). HOST may be a folder (percent-encoded, or as ?host=/path) for a Unix
// socket. A password is refused in any form: the driver reads ~/.pgpass (or the file PGPASSFILE
// names), so no secret ever sits in a settings file, a command line or a log.
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <utility>
#include <vector>

namespace vexlon::records {

struct RecordsUrl {
    QString host;
    int port = 5432;
    QString database;
    QString user;
    // The other connection keywords of the address, as given, in its order.
    std::vector<std::pair<QString, QString>> keywords;

    // The value of a keyword of the address; empty when it has none.
    QString Keyword(const QString& name) const;
};

// False with the reason when the text is not such an address, or carries a password; the
// reason never repeats the text.
bool ParseRecordsUrl(const QString& text, RecordsUrl& url, QString* error);
// The address as it may be shown: host, port, database and user, nothing else.
QString PrintableUrl(const RecordsUrl& url);
// Empty when the link is verified TLS or does not go over the network; otherwise what it lacks.
QString TlsNotice(const RecordsUrl& url);
// What the driver is given beside host, port, database and user: the address's keywords with
// the time-outs and keep-alives a link that may stall needs, unless the address sets them.
// With shipping, statements also have a bound on the server.
QString ConnectOptions(const RecordsUrl& url, bool shipping);
// Adds a QPSQL connection of the given name for the address (not yet opened).
QSqlDatabase AddCentralConnection(const RecordsUrl& url, const QString& connection,
                                  bool shipping = false);

}  // namespace vexlon::records
