#include "records/forwarder.h"

#include <QAtomicInt>
#include <QLibrary>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <utility>
#include <vector>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX  // std::min below
#endif
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

#include "records/central_batch.h"
#include "records/central_schema.h"

namespace vexlon::records {

namespace {

// Records a round: one transaction and a few statements centrally.
constexpr int kBatch = 5000;
constexpr std::chrono::milliseconds kRetry(500);
constexpr std::chrono::milliseconds kPoll(200);

QString Unique(const char* what) {
    static QAtomicInt counter;
    return QString("%1-%2").arg(what).arg(counter.fetchAndAddRelaxed(1));
}

const char* const kRead =
    "SELECT r.seq, r.station, r.project, r.started_ms, r.ended_ms, r.command, r.channel, "
    "r.port, r.device, r.unit_model, r.serial_on, r.serial_start, r.serial_increment, "
    "r.result, r.status, r.message, r.offline, r.held, r.host_version, j.part, j.image_sha256, "
    "j.data_sha256, j.settings_digest, j.crc, j.acc, u.station, u.number, u.started_ms, "
    "u.command, r.serial_big_endian, r.downloaded_ms, r.host_counter, r.serial_space, "
    "r.socket FROM results r "
    "JOIN jobs j ON j.id = r.job_id JOIN runs u ON u.id = r.run_id "
    "WHERE r.seq > ? ORDER BY r.seq LIMIT ?";

// Read with every batch, so a journal given a new id ships under it from its next batch on.
struct Identity {
    QString id;
    qint64 shippedBefore = 0;
    QString formerIds;
};

bool ReadIdentity(QSqlDatabase& local, Identity& identity, QString* error) {
    QSqlQuery q(local);
    if (!q.exec("SELECT id, shipped_before, former_ids FROM journal_identity") || !q.next()) {
        *error = q.lastError().isValid() ? q.lastError().text() : "the journal has no id";
        return false;
    }
    identity = {q.value(0).toString(), q.value(1).toLongLong(), q.value(2).toString()};
    return true;
}

bool ReadRows(QSqlDatabase& local, qint64 after, std::vector<ForwardRow>& rows, QString* error) {
    rows.clear();
    Identity identity;
    if (!ReadIdentity(local, identity, error)) return false;
    QSqlQuery q(local);
    q.setForwardOnly(true);
    q.prepare(kRead);
    q.addBindValue(after);
    q.addBindValue(kBatch);
    if (!q.exec()) {
        *error = q.lastError().text();
        return false;
    }
    while (q.next()) {
        ForwardRow row;
        row.seq = q.value(0).toLongLong();
        row.result << q.value(1) << row.seq;
        for (int i = 2; i <= 18; ++i)
            row.result << q.value(i);
        // What the journal had shipped before it had an id is central under the station's key.
        row.result << (row.seq > identity.shippedBefore ? QVariant(identity.id) : QVariant());
        for (int i = 29; i <= 33; ++i)
            row.result << q.value(i);
        for (int i = 19; i <= 24; ++i)
            row.job << q.value(i);
        for (int i = 25; i <= 28; ++i)
            row.run << q.value(i);
        row.formerIds = identity.formerIds;
        rows.push_back(std::move(row));
    }
    return true;
}

qint64 ReadShipped(QSqlDatabase& local, const QString& target, QString* error) {
    QSqlQuery q(local);
    q.prepare("SELECT seq FROM forwarded WHERE target = ?");
    q.addBindValue(target);
    if (!q.exec()) {
        *error = q.lastError().text();
        return -1;
    }
    return q.next() ? q.value(0).toLongLong() : 0;
}

bool NoteTarget(QSqlDatabase& local, const QString& target, QString* error) {
    QSqlQuery q(local);
    q.prepare("INSERT OR IGNORE INTO forwarded (target, seq) VALUES (?, 0)");
    q.addBindValue(target);
    if (q.exec()) return true;
    *error = q.lastError().text();
    return false;
}

// The records of the journal after seq; -1 when the journal cannot tell.
qint64 CountAfter(QSqlDatabase& local, qint64 seq) {
    QSqlQuery q(local);
    q.prepare("SELECT count(*) FROM results WHERE seq > ?");
    q.addBindValue(seq);
    return q.exec() && q.next() ? q.value(0).toLongLong() : -1;
}

// The socket of an open QPSQL connection, -1 when it cannot be had. The driver gives its libpq
// connection as Qt documents it, a PGconn pointer; PQsocket is looked up in the libpq the
// driver has loaded, so that building the program needs no libpq headers.
qintptr SocketOf(const QSqlDatabase& db) {
    using SocketFunction = int (*)(const void*);
#ifdef Q_OS_WIN
    static const auto socketOf =
        reinterpret_cast<SocketFunction>(QLibrary::resolve("libpq", "PQsocket"));
#else
    static const auto socketOf =
        reinterpret_cast<SocketFunction>(QLibrary::resolve("pq", 5, "PQsocket"));
#endif
    const QVariant handle = db.driver()->handle();
    const char* type = handle.typeName();
    // Named after libpq's typedef or after the struct behind it, as Qt versions differ.
    if (!socketOf || !type || (qstrcmp(type, "PGconn*") != 0 && qstrcmp(type, "pg_conn*") != 0))
        return -1;
    const void* connection = *static_cast<void* const*>(handle.constData());
    return connection ? socketOf(connection) : -1;
}

// Ends the connection under whoever waits on it: its reads see the end at once. The socket
// itself stays open until its owner closes it.
void ShutDown(qintptr socket) {
#ifdef Q_OS_WIN
    ::shutdown(static_cast<SOCKET>(socket), SD_BOTH);
#else
    ::shutdown(static_cast<int>(socket), SHUT_RDWR);
#endif
}

// Saves seq as the position shipped to target unless the journal holds a later one already:
// another forwarder of the same journal (a second program, or one that lagged behind) may have
// saved a later one since this one read it, and taking that back would send its records again.
bool WriteShipped(QSqlDatabase& local, const QString& target, qint64 seq, QString* error) {
    if (!local.transaction()) {
        *error = local.lastError().text();
        return false;
    }
    bool ok = false;
    {
        QSqlQuery q(local);
        q.prepare("INSERT OR IGNORE INTO forwarded (target, seq) VALUES (?, ?)");
        q.addBindValue(target);
        q.addBindValue(seq);
        ok = q.exec();
        if (ok) {
            q.prepare("UPDATE forwarded SET seq = ? WHERE target = ? AND seq < ?");
            q.addBindValue(seq);
            q.addBindValue(target);
            q.addBindValue(seq);
            ok = q.exec();
        }
        if (!ok) *error = q.lastError().text();
    }
    if (ok && local.commit()) return true;
    if (ok) *error = local.lastError().text();
    local.rollback();
    return false;
}

}  // namespace

QString ForwardTarget(const RecordsUrl& url) {
    return QString("postgresql://%1:%2/%3").arg(url.host).arg(url.port).arg(url.database);
}

void Forwarder::Start() {
    stopping_ = false;
    cutting_ = false;
    cut_ = false;
    looping_ = true;
    thread_ = std::thread([this] {
        Loop();
        {
            std::lock_guard lock(mutex_);
            looping_ = false;
        }
        finished_.notify_all();
    });
}

void Forwarder::Wake() {
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
    }
    wake_.notify_one();
}

void Forwarder::Stop(std::chrono::milliseconds grace) {
    std::unique_lock lock(mutex_);
    if (!thread_.joinable()) return;
    stopping_ = true;
    deadline_ = std::chrono::steady_clock::now() + grace;
    wake_.notify_one();
    // libpq waits for an answer without end: a server that stops answering in the middle of a
    // statement would hold the thread, and the program's end, for ever. A statement still under
    // way when the grace is over has as long again to be answered.
    if (!finished_.wait_until(lock, deadline_ + grace, [this] { return !looping_; })) {
        cutting_ = true;
        CutCentral();
    }
    lock.unlock();
    thread_.join();
    lock.lock();
    if (cut_) lastError_ = "the central database stopped answering";
}

void Forwarder::Expose(qintptr socket) {
    std::lock_guard lock(mutex_);
    centralSocket_ = socket;
    // A connection made after that is cut as soon as it is there.
    if (cutting_) CutCentral();
}

void Forwarder::CutCentral() {
    if (centralSocket_ < 0) return;
    ShutDown(centralSocket_);
    cut_ = true;
}

QString Forwarder::LastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

std::vector<SerialDuplicate> Forwarder::TakeDuplicates() {
    std::lock_guard lock(mutex_);
    return std::exchange(duplicates_, {});
}

void Forwarder::Fail(const QString& error) {
    std::lock_guard lock(mutex_);
    lastError_ = error;
    failing_ = true;
}

// Waits for a wake-up or the time. Once stopping, it only waits within the grace time; false
// when that is over.
bool Forwarder::Idle(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    if (!stopping_) {
        wake_.wait_for(lock, wait, [this] { return stopping_ || woken_; });
        woken_ = false;
        if (!stopping_) return true;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline_) return false;
    wake_.wait_until(lock, std::min(now + wait, deadline_), [] { return false; });
    return std::chrono::steady_clock::now() < deadline_;
}

bool Forwarder::Stopping() const {
    std::lock_guard lock(mutex_);
    return stopping_;
}

void Forwarder::Loop() {
    const QString localName = Unique("forward-journal");
    const QString centralName = Unique("forward-central");
    {
        QSqlDatabase local = QSqlDatabase::addDatabase("QSQLITE", localName);
        local.setDatabaseName(journal_);
        local.setConnectOptions("QSQLITE_BUSY_TIMEOUT=5000");
        QSqlDatabase central = AddCentralConnection(url_, centralName, true);
        CentralBatch batch(central);
        const QString target = ForwardTarget(url_);
        QString error;
        std::vector<ForwardRow> rows;
        qint64 shipped = 0;
        bool positioned = false;  // once the journal's saved position was read
        // Stop may cut the socket only while the connection owns it.
        const auto closeCentral = [&] {
            Expose(-1);
            central.close();
        };
        // The journal is open only while it is read or written: closing it ends whatever a
        // statement still held, so the journal's writer can checkpoint its log and start it over
        // while this waits on the network or idles.
        const auto openLocal = [&] {
            if (local.open()) return true;
            Fail(local.lastError().text());
            return false;
        };
        for (;;) {
            // Records committed before the stop was asked for are read in this round; an empty
            // read from before it proves nothing, as the journal's last commit may have come
            // just after it.
            const bool stoppingBefore = Stopping();
            if (!openLocal()) {
                if (!Idle(kRetry)) break;
                continue;
            }
            // The journal notes the database it is shipped to from the first round, so that
            // what waits for a server never reached is told as waiting for it.
            if (!positioned && !NoteTarget(local, target, &error)) {
                local.close();
                Fail(error);
                if (!Idle(kRetry)) break;
                continue;
            }
            // Another forwarder of the journal may have shipped further meanwhile.
            const qint64 saved = ReadShipped(local, target, &error);
            const qint64 left = saved < 0 ? -1 : CountAfter(local, std::max(shipped, saved));
            local.close();
            if (saved < 0) {
                Fail(error);
                if (!Idle(kRetry)) break;
                continue;
            }
            positioned = true;
            shipped = std::max(shipped, saved);
            position_ = shipped;
            if (left >= 0) backlog_ = left;
            if (!central.isOpen()) {
                const bool opened = central.open();
                if (opened) Expose(SocketOf(central));
                if (!opened || !EnsureCentralSchema(central, &error)) {
                    Fail(opened ? error : central.lastError().text());
                    closeCentral();
                    // A server that is not there at the end of a run is not waited for.
                    if (Stopping() || !Idle(kRetry)) break;
                    continue;
                }
            }
            if (!openLocal()) {
                if (!Idle(kRetry)) break;
                continue;
            }
            const bool read = ReadRows(local, shipped, rows, &error);
            local.close();
            if (!read) {
                Fail(error);
                if (!Idle(kRetry)) break;
                continue;
            }
            if (rows.empty()) {
                failing_ = false;
                if (stoppingBefore || !Idle(kPoll)) break;
                continue;
            }
            std::vector<SerialDuplicate> found;
            if (!batch.Write(rows, found, &error)) {
                Fail(error);
                closeCentral();
                if (Stopping() || !Idle(kRetry)) break;
                continue;
            }
            if (!found.empty()) {
                std::lock_guard lock(mutex_);
                duplicates_.insert(duplicates_.end(), found.begin(), found.end());
            }
            shipped = rows.back().seq;
            position_ = shipped;
            failing_ = false;
            shipped_ += static_cast<qint64>(rows.size());
            backlog_ -= static_cast<qint64>(rows.size());
            // Losing this write only means a resend, which the central key ignores.
            if (openLocal()) {
                if (!WriteShipped(local, target, shipped, &error)) Fail(error);
                local.close();
            }
            if (Stopping() && !Idle(std::chrono::milliseconds(0))) break;
        }
        // The count of the last round's start misses the records written since: a run's own,
        // when the server kept the round waiting.
        if (positioned && local.open()) {
            if (const qint64 left = CountAfter(local, shipped); left >= 0) backlog_ = left;
            local.close();
        }
        closeCentral();
    }
    QSqlDatabase::removeDatabase(localName);
    QSqlDatabase::removeDatabase(centralName);
}

bool CountForwardBacklog(const QString& journalPath, const QString& target,
                         ForwardBacklogCount& count, QString* error) {
    const QString name = Unique("backlog");
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(journalPath);
        db.setConnectOptions("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000");
        QSqlQuery q(db);
        if (!db.open()) {
            *error = db.lastError().text();
        } else if (!q.prepare(QString("SELECT (SELECT count(*) FROM results WHERE seq > (SELECT "
                                      "coalesce(min(seq), 0) FROM forwarded%1)), "
                                      "(SELECT count(*) FROM forwarded)")
                                  .arg(target.isEmpty() ? "" : " WHERE target = ?"))) {
            *error = q.lastError().text();
        } else {
            if (!target.isEmpty()) q.addBindValue(target);
            ok = q.exec() && q.next();
            if (ok) {
                count.left = q.value(0).toLongLong();
                count.shipping = !target.isEmpty() || q.value(1).toLongLong() > 0;
            } else {
                *error = q.lastError().text();
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

qint64 ForwardBacklog(const QString& journalPath, QString* error) {
    ForwardBacklogCount count;
    return CountForwardBacklog(journalPath, {}, count, error) ? count.left : -1;
}

}  // namespace vexlon::records
