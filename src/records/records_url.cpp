#include "records/records_url.h"

#include <QUrl>
#include <QUrlQuery>

namespace vexlon::records {

bool ParseRecordsUrl(const QString& text, RecordsUrl& url, QString* error) {
    const QUrl u(text, QUrl::StrictMode);
    const QString usage =
        "--records-url takes postgresql://HOST[:PORT]/DB?user=USER, not '" + text + "'";
    if (!u.isValid() || (u.scheme() != "postgresql" && u.scheme() != "postgres")) {
        *error = usage;
        return false;
    }
    if (!u.password().isEmpty()) {
        *error = "--records-url must not carry a password: set PGPASSWORD or ~/.pgpass";
        return false;
    }
    const QUrlQuery query(u);
    url.host = query.hasQueryItem("host") ? query.queryItemValue("host", QUrl::FullyDecoded)
                                          : u.host(QUrl::FullyDecoded);
    url.port = u.port(5432);
    url.database = u.path().mid(1);
    url.user = query.hasQueryItem("user") ? query.queryItemValue("user") : u.userName();
    if (url.host.isEmpty() || url.database.isEmpty() || url.database.contains('/')) {
        *error = usage;
        return false;
    }
    return true;
}

QSqlDatabase AddCentralConnection(const RecordsUrl& url, const QString& connection) {
    QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", connection);
    db.setHostName(url.host);
    db.setPort(url.port);
    db.setDatabaseName(url.database);
    db.setUserName(url.user);
    db.setConnectOptions("connect_timeout=3");
    return db;
}

}  // namespace vexlon::records
