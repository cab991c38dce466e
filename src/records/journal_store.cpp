/*
 * Keeps the journal in SQLite through a Qt connection whose name is unique to each store. Open
 * makes the file with its access, switches it to WAL with full sync and checks the schema, and
 * only then may the other calls run. Write puts a batch of results, serial numbers and releases in
 * one transaction, sending each entry to its insert by its flags; job and run ids found along the
 * way are cached per store, and both caches are dropped whenever a batch rolls back. A result's
 * row id is held as pending and becomes LastSeq only once the commit succeeds, while the read
 * calls answer holds, failure streaks, serial numbers and last downloads straight from the tables.
 */
#include "records/journal_store.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "host/command_table.h"
#include "records/journal_schema.h"

namespace vexlon::records {

namespace {

// The counter is shared by every store in the process and fetchAndAddRelaxed returns the value
// before the add, so stores get journal-0, journal-1 and so on; Qt keeps connections by name, so
// no store can take over another's connection.
QString NewConnectionName() {
    static QAtomicInt counter;
    return QString("journal-%1").arg(counter.fetchAndAddRelaxed(1));
}

// The cache key holds the same four fields that JobId's SELECT matches on, joined by '|'; the crc
// and acc checksums are stored with the job but play no part in finding it.
QString JobKey(const RecordJob& j) {
    return QString::fromStdString(j.partName + '|' + j.imageSha256 + '|' + j.dataSha256 + '|' +
                                  j.settingsDigest);
}

bool Pragma(QSqlDatabase& db, const QString& sql, const QString& expect, QString* error) {
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        *error = q.lastError().text();
        return false;
    }
    if (!expect.isEmpty() && (!q.next() || q.value(0).toString().toLower() != expect)) {
        *error = "the file cannot be switched to " + expect + " mode";
        return false;
    }
    return true;
}

// Each open error is prefixed with the quoted path, so the operator sees which file it concerns.
QString Fail(const QString& path, const QString& why) {
    return QString("records file \"%1\": %2").arg(path, why);
}

QString Text(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

int JournalBusyTimeoutMs() {
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("VEXLON_JOURNAL_BUSY_MS", &ok);
    // An unset, non-numeric or negative value falls back to 5000 ms, while 0 is taken as given.
    return ok && ms >= 0 ? ms : 5000;
}

// Matches the text SQLite gives for a lock held by another connection, so a lock wait that ran out
// can be told from real errors by its message alone.
bool IsBusy(const QString& error) {
    return error.contains("database is locked") || error.contains("database table is locked");
}

JournalStore::JournalStore() : connection_(NewConnectionName()) {}

JournalStore::~JournalStore() {
    if (db_.isValid()) db_.close();
    // Qt warns when a connection is removed while a QSqlDatabase still refers to it, so the member
    // handle is reset before removeDatabase.
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connection_);
}

namespace {

// SQLite makes the journal's companions (-wal, -shm) with the journal's mode, but in the user's
// own group: the group that shares the journal must be able to open them too.
bool ShareJournal(const QString& path, const FileAccess& access, QString* error) {
    // A negative group leaves the journal and its companions as SQLite made them.
    if (access.group < 0) return true;
    for (const QString& name : {path, path + "-wal", path + "-shm"}) {
        std::string why;
        if (!ApplyFileAccess(name.toStdString(), access, &why)) {
            *error = QString::fromStdString(why);
            return false;
        }
    }
    return true;
}

bool MakeJournalFile(const QString& path, const FileAccess& access, QString* error) {
    // An existing path is never touched here. Only a missing one is created, so the access applies
    // from the moment the file is made.
    if (QFileInfo::exists(path)) return true;
    std::FILE* f = OpenNewFile(path.toStdString(), access);
    // Another program making it at the same moment is as good.
    if (!f && errno == EEXIST) return true;
    if (!f) {
        *error = Fail(path, QString::fromStdString(std::generic_category().message(errno)));
        return false;
    }
    // The file is only made here. It is closed empty, and SQLite lays out the database when it
    // opens the file.
    std::fclose(f);
    return true;
}

}  // namespace

bool JournalStore::Open(const QString& path, QString* error, const FileAccess& access) {
    if (!QSqlDatabase::isDriverAvailable("QSQLITE")) {
        *error = "the Qt SQLite driver (QSQLITE) is not installed";
        return false;
    }
    if (QFileInfo(path).isDir()) {
        *error = Fail(path, "is a folder");
        return false;
    }
    if (!MakeJournalFile(path, access, error)) return false;
    db_ = QSqlDatabase::addDatabase("QSQLITE", connection_);
    db_.setDatabaseName(path);
    // SQLite retries a locked file for this many milliseconds before failing with "database is
    // locked", the text IsBusy looks for.
    db_.setConnectOptions(QString("QSQLITE_BUSY_TIMEOUT=%1").arg(JournalBusyTimeoutMs()));
    QString why;
    if (!db_.open()) {
        *error = Fail(path, db_.lastError().text());
        return false;
    }
    // A newer file is refused before anything could change it.
    const int version = SchemaVersion(db_, &why);
    if (version > kSchemaVersion) MigrateJournal(db_, &why);  // only tells why it refuses
    bool ok = version >= 0 && version <= kSchemaVersion &&
              Pragma(db_, "PRAGMA journal_mode=WAL", "wal", &why) &&
              Pragma(db_, "PRAGMA synchronous=FULL", {}, &why);
    if (ok && !PrepareJournal(db_, &why)) {
        // Another program holding a current journal only delays the writes: they wait in the
        // queue. An old one cannot be written to before it is brought up to date.
        busyAtOpen_ = IsBusy(why) && version == kSchemaVersion;
        ok = busyAtOpen_;
    }
    if (!ok) {
        // SQLite's raw text for a file that is not a database is replaced with one the operator
        // can act on.
        if (why.contains("file is not a database")) why = "is not a records database";
        *error = Fail(path, why);
        db_.close();
        return false;
    }
    if (!ShareJournal(path, access, error)) {
        db_.close();
        return false;
    }
    // Returning true with the error set is the busy-at-open case: the journal is usable, and the
    // message says why its writes wait.
    if (busyAtOpen_) *error = Fail(path, why);
    return true;
}

// A cache hit costs no SQL. Otherwise an insert-or-ignore followed by a select on the four key
// columns gives the id whether or not the insert added a row.
std::optional<qint64> JournalStore::JobId(const RecordJob& j, QString* error) {
    const QString key = JobKey(j);
    if (auto it = jobs_.find(key.toStdString()); it != jobs_.end()) return it->second;
    QSqlQuery q(db_);
    q.prepare(
        "INSERT OR IGNORE INTO jobs (part, image_sha256, data_sha256, settings_digest, crc, "
        "acc) VALUES (?, ?, ?, ?, ?, ?)");
    for (const QVariant& v :
         {QVariant(Text(j.partName)), QVariant(Text(j.imageSha256)), QVariant(Text(j.dataSha256)),
          QVariant(Text(j.settingsDigest)), QVariant(j.crcChecksum), QVariant(j.accChecksum)})
        q.addBindValue(v);
    if (!q.exec()) {
        *error = q.lastError().text();
        return std::nullopt;
    }
    q.prepare(
        "SELECT id FROM jobs WHERE part = ? AND image_sha256 = ? AND data_sha256 = ? AND "
        "settings_digest = ?");
    for (const std::string* s : {&j.partName, &j.imageSha256, &j.dataSha256, &j.settingsDigest})
        q.addBindValue(Text(*s));
    if (!q.exec() || !q.next()) {
        *error = q.lastError().text();
        return std::nullopt;
    }
    const qint64 id = q.value(0).toLongLong();
    // The id is cached only after it was read back. Write clears this cache when a batch rolls
    // back, because the insert that made the row may be undone.
    jobs_[key.toStdString()] = id;
    return id;
}

// The run key is station, start time and run number joined by '|', for example "A|5000|3", the
// same three values the SELECT matches.
std::optional<qint64> JournalStore::RunId(const Record& r, QString* error) {
    const std::string key =
        r.station + '|' + std::to_string(r.run.startedMs) + '|' + std::to_string(r.run.number);
    if (auto it = runs_.find(key); it != runs_.end()) return it->second;
    QSqlQuery q(db_);
    q.prepare(
        "INSERT OR IGNORE INTO runs (station, number, started_ms, command) VALUES (?, ?, ?, ?)");
    q.addBindValue(Text(r.station));
    q.addBindValue(static_cast<qint64>(r.run.number));
    q.addBindValue(static_cast<qint64>(r.run.startedMs));
    q.addBindValue(Text(r.run.command));
    if (!q.exec()) {
        *error = q.lastError().text();
        return std::nullopt;
    }
    q.prepare("SELECT id FROM runs WHERE station = ? AND started_ms = ? AND number = ?");
    q.addBindValue(Text(r.station));
    q.addBindValue(static_cast<qint64>(r.run.startedMs));
    q.addBindValue(static_cast<qint64>(r.run.number));
    if (!q.exec() || !q.next()) {
        *error = q.lastError().text();
        return std::nullopt;
    }
    runs_[key] = q.value(0).toLongLong();
    return runs_[key];
}

// Rows are keyed by port into out, so when two rows share a port, the later one read replaces the
// earlier. Entries already in out under other ports are kept, and crc, acc and the increment are
// cut to 16 bits.
bool JournalStore::UnitDownloads(std::map<std::string, UnitDownload>& out, QString* error) {
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    if (!q.exec("SELECT u.port, j.part, u.project, j.image_sha256, j.data_sha256, "
                "j.settings_digest, j.crc, j.acc, u.serial_on, u.serial_start, "
                "u.serial_increment, u.serial_big_endian, u.downloaded_ms, u.serial_space "
                "FROM unit_downloads u JOIN jobs j ON j.id = u.job_id")) {
        *error = q.lastError().text();
        return false;
    }
    while (q.next()) {
        UnitDownload d;
        d.job.partName = q.value(1).toString().toStdString();
        d.job.projectFile = q.value(2).toString().toStdString();
        d.job.imageSha256 = q.value(3).toString().toStdString();
        d.job.dataSha256 = q.value(4).toString().toStdString();
        d.job.settingsDigest = q.value(5).toString().toStdString();
        d.job.crcChecksum = static_cast<std::uint16_t>(q.value(6).toInt());
        d.job.accChecksum = static_cast<std::uint16_t>(q.value(7).toInt());
        d.serialOn = q.value(8).toInt() != 0;
        d.serialStart = static_cast<std::uint32_t>(q.value(9).toLongLong());
        d.serialIncrement = static_cast<std::uint16_t>(q.value(10).toInt());
        d.serialBigEndian = q.value(11).toInt() != 0;
        d.atMs = q.value(12).toLongLong();
        d.serialSpace = q.value(13).toString().toStdString();
        out[q.value(0).toString().toStdString()] = std::move(d);
    }
    return true;
}

bool JournalStore::PutResult(const Record& r, QString* error) {
    const auto job = JobId(r.job, error);
    // The run is looked up only when the job was found, and either failure returns false with the
    // error that call set.
    const auto run = job ? RunId(r, error) : std::nullopt;
    if (!run) return false;
    QSqlQuery q(db_);
    q.prepare(
        "INSERT INTO results (station, run_id, job_id, project, started_ms, ended_ms, command, "
        "channel, port, device, unit_model, serial_on, serial_start, serial_increment, result, "
        "status, message, offline, held, host_version, serial_big_endian, downloaded_ms, "
        "host_counter, serial_space, socket) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "?, "
        "?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // The 25 values are bound in the order of the column list above. An unset download time, a
    // host counter that is off and an empty serial space are stored as typed NULLs, and a record
    // with no socket is stored under its port.
    const QVariant values[] = {
        Text(r.station),
        *run,
        *job,
        Text(r.job.projectFile),
        qint64{r.startedMs},
        qint64{r.endedMs},
        Text(r.command),
        r.channel,
        Text(r.port),
        Text(r.device),
        Text(r.unitModel),
        r.serialOn ? 1 : 0,
        qint64{r.serialStart},
        int{r.serialIncrement},
        RecordResultName(r.result),
        r.status,
        Text(r.message),
        r.offline ? 1 : 0,
        r.held ? 1 : 0,
        Text(r.hostVersion),
        r.serialBigEndian ? 1 : 0,
        r.downloadedMs != 0 ? QVariant(qint64{r.downloadedMs})
                            : QVariant(QMetaType::fromType<qint64>()),
        r.hostCounterOn ? QVariant(qint64{r.hostCounter}) : QVariant(QMetaType::fromType<qint64>()),
        r.serialSpace.empty() ? QVariant(QMetaType::fromType<QString>()) : Text(r.serialSpace),
        Text(r.socket.empty() ? r.port : r.socket)};
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (q.exec()) {
        // The new row's id is kept as pending; Write makes it LastSeq only after the commit, and
        // since results are inserted in order, the batch's last result wins.
        pendingSeq_ = q.lastInsertId().toLongLong();
        return true;
    }
    *error = q.lastError().text();
    return false;
}

// The upsert updates only when the new value is ahead by 1 to 2^31−1 modulo 2^32. For example,
// stored 4294967290 and new 5 gives (5−4294967290)&mask = 11, so it moves. Stored 100 and new 90
// gives 4294967286, so it stays at 100, and an equal value does not touch updated_ms either. A
// refused move still executes without error, so this returns true.
bool JournalStore::PutSerial(const JournalEntry& e, QString* error) {
    QSqlQuery q(db_);
    // The stored value only moves forward (across the 32-bit wrap): a counter set back by hand
    // must not make a later load continue from numbers already used.
    q.prepare(
        "INSERT INTO serial_spaces (space, next, updated_ms) VALUES (?, ?, ?) "
        "ON CONFLICT (space) DO UPDATE SET next = excluded.next, updated_ms = excluded.updated_ms "
        "WHERE ((excluded.next - next) & 4294967295) BETWEEN 1 AND 2147483647");
    q.addBindValue(Text(e.record.serialSpace));
    q.addBindValue(qint64{e.nextSerial});
    q.addBindValue(qint64{e.atMs});
    if (q.exec()) return true;
    *error = q.lastError().text();
    return false;
}

bool JournalStore::KeepNextSerial(const std::string& space, std::uint32_t next, std::int64_t atMs,
                                  QString* error) {
    // A one-entry batch sends the number through Write's transaction and PutSerial's forward-only
    // rule.
    JournalEntry e;
    e.isSerial = true;
    e.record.serialSpace = space;
    e.nextSerial = next;
    e.atMs = atMs;
    return Write({e}, error);
}

bool JournalStore::PutRelease(const JournalEntry& e, QString* error) {
    QSqlQuery q(db_);
    // Entries are written in the order they came, so every result before the release has its
    // sequence number already.
    q.prepare(
        "INSERT INTO releases (station, channel, at_ms, after_seq, socket) "
        "VALUES (?, ?, ?, (SELECT coalesce(max(seq), 0) FROM results), ?)");
    q.addBindValue(Text(e.record.station));
    q.addBindValue(e.record.channel);
    q.addBindValue(qint64{e.atMs});
    q.addBindValue(Text(e.record.socket));
    if (q.exec()) return true;
    *error = q.lastError().text();
    return false;
}

bool JournalStore::Write(const std::vector<JournalEntry>& entries, QString* error) {
    // Each batch is one transaction, so a failure anywhere leaves none of its entries in the
    // journal.
    if (!db_.transaction()) {
        *error = db_.lastError().text();
        return false;
    }
    bool ok = true;
    for (const JournalEntry& e : entries) {
        ok = e.isRelease  ? PutRelease(e, error)
             : e.isSerial ? PutSerial(e, error)
                          : PutResult(e.record, error);
        // The first failing entry stops the batch, and its error is the one reported.
        if (!ok) break;
    }
    if (ok && db_.commit()) {
        // max keeps LastSeq from moving back, for example after a batch that holds only serial
        // numbers or releases.
        lastSeq_ = std::max(lastSeq_, pendingSeq_);
        return true;
    }
    // When every put succeeded, the failure was the commit itself, so the driver's error replaces
    // the still-empty reason.
    if (ok) *error = db_.lastError().text();
    db_.rollback();
    // Ids cached in the failed transaction may be gone.
    jobs_.clear();
    runs_.clear();
    return false;
}

bool JournalStore::Writable(QString* error) {
    return ProbeJournal(db_, error);
}

// nullopt means either the query failed, with the error written, or the space has no row yet, with
// the error left as it was.
std::optional<std::uint32_t> JournalStore::NextSerial(const std::string& space, QString* error) {
    QSqlQuery q(db_);
    q.prepare("SELECT next FROM serial_spaces WHERE space = ?");
    q.addBindValue(Text(space));
    if (!q.exec()) {
        *error = q.lastError().text();
        return std::nullopt;
    }
    if (!q.next()) return std::nullopt;
    return static_cast<std::uint32_t>(q.value(0).toLongLong());
}

std::optional<std::uint32_t> JournalStore::FormerNextSerial(const std::string& part,
                                                            const std::string& imageSha256,
                                                            QString* error) {
    QSqlQuery q(db_);
    q.prepare(
        "SELECT s.next FROM serials s JOIN jobs j ON j.id = s.job_id WHERE j.part = ? AND "
        "j.image_sha256 = ?");
    q.addBindValue(Text(part));
    q.addBindValue(Text(imageSha256));
    if (!q.exec()) {
        *error = q.lastError().text();
        return std::nullopt;
    }
    // Jobs differing only in settings shared their numbers in practice: the latest is taken,
    // as a gap in the numbers is harmless and a number given twice is not.
    std::optional<std::uint32_t> latest;
    while (q.next()) {
        const auto next = static_cast<std::uint32_t>(q.value(0).toLongLong());
        // Candidates are compared by their signed 32-bit difference, so the value ahead across the
        // wrap wins. With 4294967295 and 3, (3−4294967295) is 4 as uint32 and is positive as
        // int32, so 3 is taken.
        if (!latest || static_cast<std::int32_t>(next - *latest) > 0) latest = next;
    }
    return latest;
}

// The newest parts of the socket after its last release, newest first: a seek in the hold's
// index and at most limit rows, however long the socket's history.
QString FailuresInRowSql() {
    // HoldPartSql's condition is inserted as given. The placeholders bind station, socket,
    // station, socket and then limit, in that order.
    return "SELECT result FROM results WHERE station = ? AND socket = ? AND " + HoldPartSql() +
           " AND seq > (SELECT coalesce(max(after_seq), 0) FROM releases "
           "WHERE station = ? AND socket = ?) ORDER BY seq DESC LIMIT ?";
}

std::optional<int> JournalStore::FailuresInRow(const std::string& station,
                                               const std::string& socket, int limit,
                                               QString* error) {
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    // The text is built once per process and reused by every store.
    static const QString query = FailuresInRowSql();
    q.prepare(query);
    for (const QVariant& v : {QVariant(Text(station)), QVariant(Text(socket)),
                              QVariant(Text(station)), QVariant(Text(socket)), QVariant(limit)})
        q.addBindValue(v);
    if (!q.exec()) {
        *error = q.lastError().text();
        return std::nullopt;
    }
    int failures = 0;
    // Rows come newest first, and counting stops at the first "ok". Newest to oldest fail, fail,
    // ok, fail gives 2, and a history shorter than limit with no ok counts all its rows.
    while (q.next() && q.value(0).toString() != "ok")
        ++failures;
    return failures;
}

std::optional<SocketHold> JournalStore::HoldOf(const std::string& station,
                                               const std::string& socket, QString* error) {
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    q.prepare(
        "SELECT (SELECT max(seq) FROM results WHERE station = ? AND socket = ? AND held = 1), "
        "(SELECT max(after_seq) FROM releases WHERE station = ? AND socket = ?)");
    // Each of the two subqueries takes station then socket, so the pair is bound twice.
    for (int i = 0; i < 2; ++i) {
        q.addBindValue(Text(station));
        q.addBindValue(Text(socket));
    }
    if (!q.exec() || !q.next()) {
        *error = q.lastError().text();
        return std::nullopt;
    }
    SocketHold h;
    h.everHeld = !q.value(0).isNull();
    // A missing release reads as NULL, which toLongLong makes 0, so any held result counts as
    // holding. Held at seq 40 and released after seq 42 gives false, but a new held result at seq
    // 45 gives true again.
    h.held = h.everHeld && q.value(0).toLongLong() > q.value(1).toLongLong();
    if (!h.everHeld) return h;
    const qint64 seq = q.value(0).toLongLong();
    // The channel is read from that newest held row.
    q.prepare("SELECT channel FROM results WHERE seq = ?");
    q.addBindValue(seq);
    if (!q.exec() || !q.next()) {
        *error = q.lastError().text();
        return std::nullopt;
    }
    h.channel = q.value(0).toInt();
    return h;
}

std::optional<std::string> JournalStore::SocketOfChannel(const std::string& station, int channel,
                                                         QString* error) {
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    q.prepare(
        "SELECT socket FROM results WHERE station = ? AND channel = ? ORDER BY seq DESC LIMIT 1");
    q.addBindValue(Text(station));
    q.addBindValue(channel);
    if (!q.exec()) {
        *error = q.lastError().text();
        return std::nullopt;
    }
    // A station with no record on the channel gives an empty string; nullopt is kept for a failed
    // query.
    return q.next() ? q.value(0).toString().toStdString() : std::string();
}

bool OpenJournalForReading(QSqlDatabase& db, const QString& path, const QString& connection,
                           QString* error) {
    // The path must already be a regular file, since a read-only open is never meant to create a
    // journal.
    if (!QFileInfo(path).isFile()) {
        *error = Fail(path, "no such file");
        return false;
    }
    db = QSqlDatabase::addDatabase("QSQLITE", connection);
    db.setDatabaseName(path);
    db.setConnectOptions(
        QString("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1").arg(JournalBusyTimeoutMs()));
    QString why;
    if (!db.open()) {
        *error = Fail(path, db.lastError().text());
        return false;
    }
    const int version = SchemaVersion(db, &why);
    // A version below zero means it could not be read. A newer schema gets a message of its own,
    // because its content cannot be trusted to the old column meanings.
    if (version < 0 || version > kSchemaVersion) {
        if (why.contains("file is not a database")) why = "is not a records database";
        if (version > kSchemaVersion)
            why =
                QString("was written by a newer version of this program (schema %1)").arg(version);
        *error = Fail(path, why);
        // The connection is closed but stays registered under its name, and removing it is left to
        // the caller.
        db.close();
        return false;
    }
    // An older schema is read as it is; the next run brings it up to date.
    if (version < kOldestReadableVersion) {
        *error = Fail(path, "holds no records yet");
        db.close();
        return false;
    }
    return true;
}

}  // namespace vexlon::records
