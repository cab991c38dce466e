/*
 * Turns a --records-url text into a RecordsUrl, reports how well its link is secured, and builds
 * the settings the Qt PostgreSQL driver is given. ParseRecordsUrl checks the text and fills host,
 * port, database and user, keeping every other accepted keyword in its order; Keyword reads one
 * back, the last occurrence winning. TlsNotice and ConnectOptions both read the parsed value
 * through Keyword, and AddCentralConnection hands host, port, database, user and the
 * ConnectOptions line to a new QPSQL connection. ParseRecordsUrl lets no password into a
 * RecordsUrl, and PrintableUrl shows only the four main parts.
 */
#include "records/records_url.h"

#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <array>
#include <iterator>

namespace vexlon::records {

namespace {

// Each syntax refusal from ParseRecordsUrl starts with this text and then says what was wrong; the
// other refusals name only the offending keyword or the password rule.
const char* const kUsage =
    "--records-url takes postgresql://[USER@]HOST[:PORT]/DB[?KEYWORD=VALUE&...]";

// The client's connection keywords an address may carry besides host, port, dbname and user.
// Anything else is refused here rather than by the driver at the first connection, which
// would only tell in the middle of a run.
const char* const kKeywords[] = {"hostaddr",
                                 "passfile",
                                 "require_auth",
                                 "channel_binding",
                                 "connect_timeout",
                                 "client_encoding",
                                 "options",
                                 "application_name",
                                 "fallback_application_name",
                                 "keepalives",
                                 "keepalives_idle",
                                 "keepalives_interval",
                                 "keepalives_count",
                                 "tcp_user_timeout",
                                 "gssencmode",
                                 "sslmode",
                                 "sslnegotiation",
                                 "sslcompression",
                                 "sslcert",
                                 "sslkey",
                                 "sslcertmode",
                                 "sslrootcert",
                                 "sslcrl",
                                 "sslcrldir",
                                 "sslsni",
                                 "requirepeer",
                                 "ssl_min_protocol_version",
                                 "ssl_max_protocol_version",
                                 "krbsrvname",
                                 "gsslib",
                                 "gssdelegation",
                                 "service",
                                 "target_session_attrs",
                                 "load_balance_hosts"};

// A connection that may stall must not hold a shut-down for long: the connection cannot be
// cut before it is made, so its time-out is all a stop can bound.
constexpr int kConnectTimeoutSeconds = 3;
// ConnectOptions clamps any connect_timeout to this: a value of 30 from the address is sent as 10.
constexpr int kLongestConnectTimeoutSeconds = 10;
// One minute, in the milliseconds statement_timeout takes; ConnectOptions adds it only when
// shipping and the address's options do not already mention statement_timeout.
constexpr int kStatementTimeoutMs = 60000;

// Exact, case-sensitive match against the list, so SSLMODE is refused as unknown.
bool Known(const QString& key) {
    return std::any_of(std::begin(kKeywords), std::end(kKeywords),
                       [&key](const char* k) { return key == QLatin1String(k); });
}

// Writes the reason and returns false, so each refusal in ParseRecordsUrl is a single return;
// error must not be null.
bool Refuse(QString* error, const QString& why) {
    *error = why;
    return false;
}

// Backslashes are doubled before quotes are escaped, otherwise the backslash put before a quote
// would itself be doubled: it's becomes 'it\'s', and a\b becomes 'a\\b'.
QString Quoted(QString value) {
    value.replace('\\', "\\\\").replace('\'', "\\'");
    return '\'' + value + '\'';
}

}  // namespace

// Scans every pair instead of stopping at the first, so ?sslmode=require&sslmode=verify-full gives
// verify-full. An empty result cannot tell a missing keyword from one given with an empty value.
QString RecordsUrl::Keyword(const QString& name) const {
    QString value;
    for (const auto& [key, v] : keywords)
        if (key == name) value = v;  // the last one counts, as for the driver
    return value;
}

bool ParseRecordsUrl(const QString& text, RecordsUrl& url, QString* error) {
    const QString usage = kUsage;
    const QString noPassword =
        "--records-url must not carry a password: put it in ~/.pgpass, or in the file "
        "PGPASSFILE names, where the driver reads it";
    // StrictMode rejects text the tolerant mode would have repaired, so such text fails isValid
    // here.
    const QUrl u(text, QUrl::StrictMode);
    if (!u.isValid()) return Refuse(error, usage + ": the address given is not a URL");
    if (u.scheme() != "postgresql" && u.scheme() != "postgres")
        return Refuse(error, usage + ": the address given is not a PostgreSQL one");
    if (!u.password().isEmpty() || u.userInfo(QUrl::FullyEncoded).contains(':'))
        return Refuse(error, noPassword);
    RecordsUrl parsed;
    parsed.host = u.host(QUrl::FullyDecoded);
    // Without a port in the authority the PostgreSQL default 5432 is taken; a ?port= item can
    // still replace it.
    parsed.port = u.port(5432);
    // The path keeps its leading slash, which mid(1) drops: /records becomes records. A path such
    // as /a/b keeps a slash and is refused further down.
    parsed.database = u.path(QUrl::FullyDecoded).mid(1);
    parsed.user = u.userName(QUrl::FullyDecoded);
    for (const auto& [key, value] : QUrlQuery(u).queryItems(QUrl::FullyDecoded)) {
        // Checked first in the loop, so a password item is refused with the password message even
        // when its value also holds a ';'.
        if (key == "password" || key == "sslpassword") return Refuse(error, noPassword);
        // The driver takes the keywords as one line split at semicolons.
        if (value.contains(';'))
            return Refuse(error, "--records-url: the value of " + key + " must not hold a ';'");
        if (key == "host") {
            parsed.host = value;
        } else if (key == "port") {
            bool ok = false;
            parsed.port = value.toInt(&ok);
            // toInt fails on text such as 5432x or an empty value, and 0 or 70000 are out of
            // range; either way the whole address is refused.
            if (!ok || parsed.port <= 0 || parsed.port > 65535)
                return Refuse(error, "--records-url: port takes a number from 1 to 65535");
        } else if (key == "dbname") {
            parsed.database = value;
        } else if (key == "user") {
            parsed.user = value;
        } else if (Known(key)) {
            // Accepted keywords are kept in the order given, duplicates included; Keyword picks
            // the last.
            parsed.keywords.emplace_back(key, value);
        } else {
            return Refuse(error,
                          "--records-url: " + key + " is not a connection keyword of PostgreSQL");
        }
    }
    // Checked after the query, so a socket folder given only as ?host=/some/folder counts as a
    // host.
    if (parsed.host.isEmpty()) return Refuse(error, usage + ": the address given names no host");
    if (parsed.database.isEmpty() || parsed.database.contains('/'))
        return Refuse(error, usage + ": the address given names no database");
    url = std::move(parsed);
    return true;
}

QString PrintableUrl(const RecordsUrl& url) {
    const QString user = url.user.isEmpty() ? QString() : url.user + '@';
    return QString("postgresql://%1%2:%3/%4").arg(user, url.host).arg(url.port).arg(url.database);
}

// Decides from sslmode alone, as the address gives it or else from PGSSLMODE: verify-full gives no
// notice, verify-ca and require each name their gap, and every other value, empty included, gets
// the unverified warning.
QString TlsNotice(const RecordsUrl& url) {
    // A Unix socket never leaves the machine.
    if (url.Keyword("hostaddr").isEmpty() && (url.host.startsWith('/') || url.host.startsWith('@')))
        return {};
    // The driver takes the environment's mode when the address names none.
    QString mode = url.Keyword("sslmode");
    if (mode.isEmpty()) mode = qEnvironmentVariable("PGSSLMODE");
    const QString link = "the records' link to " + PrintableUrl(url);
    if (mode == "verify-full") return {};
    if (mode == "verify-ca")
        return link +
               " is encrypted, but sslmode=verify-ca does not check that the "
               "certificate is the host's: set sslmode=verify-full";
    if (mode == "require")
        return link +
               " is encrypted, but sslmode=require checks no certificate: set "
               "sslmode=verify-full with sslrootcert";
    return link +
           " is not verified TLS and may cross the network unencrypted: set "
           "sslmode=verify-full with sslrootcert";
}

// Copies the address's keywords except connect_timeout and options, so each of those is added once
// below with its bound applied, and appends keep-alives only where the address set none. With only
// sslmode=require it gives
// sslmode='require';connect_timeout='3';keepalives='1';keepalives_idle='10';keepalives_interval='5';keepalives_count='3'.
QString ConnectOptions(const RecordsUrl& url, bool shipping) {
    std::vector<std::pair<QString, QString>> options;
    for (const auto& [key, value] : url.keywords) {
        if (key != "connect_timeout" && key != "options") options.emplace_back(key, value);
    }
    const auto unset = [&url](const char* key) { return url.Keyword(key).isEmpty(); };
    // Zero waits for ever; the driver takes less than 2 as 2 anyway.
    int connectTimeout = url.Keyword("connect_timeout").toInt();
    // toInt gives 0 for a missing or non-numeric value, so those too take the 3-second default; 5
    // stays 5.
    if (connectTimeout <= 0) connectTimeout = kConnectTimeoutSeconds;
    options.emplace_back("connect_timeout",
                         QString::number(std::min(connectTimeout, kLongestConnectTimeoutSeconds)));
    // A server that went away without closing is noticed within half a minute.
    const std::array<std::pair<const char*, const char*>, 4> keepAlive = {
        {{"keepalives", "1"},
         {"keepalives_idle", "10"},
         {"keepalives_interval", "5"},
         {"keepalives_count", "3"}}};
    // Idle 10 s, then 3 probes 5 s apart: a dead peer is seen after about 25 s.
    for (const auto& [key, value] : keepAlive)
        if (unset(key)) options.emplace_back(key, value);
    QString serverOptions = url.Keyword("options");
    // A substring test: any mention of statement_timeout in the options, whatever its value,
    // leaves them as they are. From empty options the result is -c statement_timeout=60000,
    // trimmed of the leading blank.
    if (shipping && !serverOptions.contains("statement_timeout"))
        serverOptions =
            (serverOptions + QString(" -c statement_timeout=%1").arg(kStatementTimeoutMs))
                .trimmed();
    if (!serverOptions.isEmpty()) options.emplace_back("options", serverOptions);
    QStringList line;
    for (const auto& [key, value] : options)
        line << key + '=' + Quoted(value);
    // The ';' join is why ParseRecordsUrl refuses values holding one.
    return line.join(';');
}

// The connection is registered under the given name, so the caller reaches it later through
// QSqlDatabase::database with that name.
QSqlDatabase AddCentralConnection(const RecordsUrl& url, const QString& connection, bool shipping) {
    QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", connection);
    db.setHostName(url.host);
    db.setPort(url.port);
    db.setDatabaseName(url.database);
    db.setUserName(url.user);
    db.setConnectOptions(ConnectOptions(url, shipping));
    return db;
}

}  // namespace vexlon::records
