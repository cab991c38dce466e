#include "records/forwarder.h"

#include <QAtomicInt>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <map>
#include <vector>

#include "records/central_schema.h"

namespace vexlon::records {

namespace {

constexpr int kBatch = 500;
constexpr std::chrono::milliseconds kRetry(500);
constexpr std::chrono::milliseconds kPoll(200);

QString Unique(const char* what) {
    static QAtomicInt counter;
    return QString("%1-%2").arg(what).arg(counter.fetchAndAddRelaxed(1));
}

// One journal row with its job and run, as read for shipping.
struct Row {
    QVariantList result;  // station, station_seq, project .. held (without run and job)
    QVariantList job;     // part, image, data, settings, crc, acc
    QVariantList run;     // station, number, started_ms, command
    qint64 seq = 0;
};

const char* const kRead =
    "SELECT r.seq, r.station, r.project, r.started_ms, r.ended_ms, r.command, r.channel, "
    "r.port, r.device, r.unit_model, r.serial_on, r.serial_start, r.serial_increment, "
    "r.result, r.status, r.message, r.offline, r.held, j.part, j.image_sha256, j.data_sha256, "
    "j.settings_digest, j.crc, j.acc, u.station, u.number, u.started_ms, u.command "
    "FROM results r JOIN jobs j ON j.id = r.job_id JOIN runs u ON u.id = r.run_id "
    "WHERE r.seq > ? ORDER BY r.seq LIMIT ?";

bool ReadRows(QSqlDatabase& local, qint64 after, std::vector<Row>& rows, QString* error) {
    rows.clear();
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
        Row row;
        row.seq = q.value(0).toLongLong();
        row.result << q.value(1) << row.seq;
        for (int i = 2; i <= 17; ++i)
            row.result << q.value(i);
        for (int i = 18; i <= 23; ++i)
            row.job << q.value(i);
        for (int i = 24; i <= 27; ++i)
            row.run << q.value(i);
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

bool WriteShipped(QSqlDatabase& local, const QString& target, qint64 seq, QString* error) {
    QSqlQuery q(local);
    q.prepare("INSERT OR REPLACE INTO forwarded (target, seq) VALUES (?, ?)");
    q.addBindValue(target);
    q.addBindValue(seq);
    if (q.exec()) return true;
    *error = q.lastError().text();
    return false;
}

// Central ids of jobs and runs, found or made; cached for the connection's life.
class CentralIds {
  public:
    explicit CentralIds(QSqlDatabase& db) : db_(db) {}
    void Clear() { cache_.clear(); }
    bool Job(const QVariantList& key, qint64& id, QString* error) {
        return Get("jobs",
                   "INSERT INTO jobs (part, image_sha256, data_sha256, settings_digest, crc, acc) "
                   "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING",
                   "SELECT id FROM jobs WHERE part = ? AND image_sha256 = ? AND data_sha256 = ? "
                   "AND settings_digest = ?",
                   key, 4, id, error);
    }
    bool Run(const QVariantList& key, qint64& id, QString* error) {
        return Get("runs",
                   "INSERT INTO runs (station, number, started_ms, command) VALUES (?, ?, ?, ?) "
                   "ON CONFLICT DO NOTHING",
                   "SELECT id FROM runs WHERE station = ? AND number = ? AND started_ms = ?", key,
                   3, id, error);
    }

  private:
    bool Get(const QString& table, const QString& insert, const QString& select,
             const QVariantList& key, int keyFields, qint64& id, QString* error) {
        QString k = table;
        for (const QVariant& v : key)
            k += '|' + v.toString();
        if (auto it = cache_.find(k); it != cache_.end()) {
            id = it->second;
            return true;
        }
        QSqlQuery q(db_);
        q.prepare(insert);
        for (const QVariant& v : key)
            q.addBindValue(v);
        if (!q.exec()) {
            *error = q.lastError().text();
            return false;
        }
        q.prepare(select);
        for (int i = 0; i < keyFields; ++i)
            q.addBindValue(key[i]);
        if (!q.exec() || !q.next()) {
            *error = q.lastError().text();
            return false;
        }
        id = q.value(0).toLongLong();
        cache_[k] = id;
        return true;
    }

    QSqlDatabase& db_;
    std::map<QString, qint64> cache_;
};

bool Ship(QSqlDatabase& central, CentralIds& ids, const std::vector<Row>& rows, QString* error) {
    if (!central.transaction()) {
        *error = central.lastError().text();
        return false;
    }
    QSqlQuery q(central);
    bool ok = q.prepare(
        "INSERT INTO results (station, station_seq, project, started_ms, ended_ms, command, "
        "channel, port, device, unit_model, serial_on, serial_start, serial_increment, result, "
        "status, message, offline, held, run_id, job_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (station, station_seq) DO NOTHING");
    if (!ok) *error = q.lastError().text();
    for (const Row& row : rows) {
        qint64 job = 0, run = 0;
        ok = ok && ids.Job(row.job, job, error) && ids.Run(row.run, run, error);
        if (!ok) break;
        for (const QVariant& v : row.result)
            q.addBindValue(v);
        q.addBindValue(run);
        q.addBindValue(job);
        if (!q.exec()) {
            *error = q.lastError().text();
            ok = false;
            break;
        }
    }
    if (ok && central.commit()) return true;
    if (ok) *error = central.lastError().text();
    central.rollback();
    ids.Clear();
    return false;
}

}  // namespace

QString ForwardTarget(const RecordsUrl& url) {
    return QString("postgresql://%1:%2/%3").arg(url.host).arg(url.port).arg(url.database);
}

void Forwarder::Start() {
    stopping_ = false;
    thread_ = std::thread([this] { Loop(); });
}

void Forwarder::Wake() {
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
    }
    wake_.notify_one();
}

void Forwarder::Stop(std::chrono::milliseconds grace) {
    {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable()) return;
        stopping_ = true;
        deadline_ = std::chrono::steady_clock::now() + grace;
    }
    wake_.notify_one();
    thread_.join();
}

QString Forwarder::LastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

void Forwarder::Fail(const QString& error) {
    std::lock_guard lock(mutex_);
    lastError_ = error;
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
        QSqlDatabase central = AddCentralConnection(url_, centralName);
        CentralIds ids(central);
        const QString target = ForwardTarget(url_);
        QString error;
        std::vector<Row> rows;
        qint64 shipped = -1;
        for (;;) {
            // Records committed before the stop was asked for are read in this round; an empty
            // read from before it proves nothing, as the journal's last commit may have come
            // just after it.
            const bool stoppingBefore = Stopping();
            if (!local.isOpen() && !local.open()) {
                Fail(local.lastError().text());
                if (!Idle(kRetry)) break;
                continue;
            }
            if (shipped < 0 && (shipped = ReadShipped(local, target, &error)) < 0) {
                Fail(error);
                if (!Idle(kRetry)) break;
                continue;
            }
            QSqlQuery left(local);
            left.prepare("SELECT count(*) FROM results WHERE seq > ?");
            left.addBindValue(shipped);
            if (left.exec() && left.next()) backlog_ = left.value(0).toLongLong();
            if (!central.isOpen() && (!central.open() || !EnsureCentralSchema(central, &error))) {
                Fail(central.isOpen() ? error : central.lastError().text());
                central.close();
                // A server that is not there at the end of a run is not waited for.
                if (Stopping() || !Idle(kRetry)) break;
                continue;
            }
            if (!ReadRows(local, shipped, rows, &error)) {
                Fail(error);
                if (!Idle(kRetry)) break;
                continue;
            }
            if (rows.empty()) {
                if (stoppingBefore || !Idle(kPoll)) break;
                continue;
            }
            if (!Ship(central, ids, rows, &error)) {
                Fail(error);
                central.close();
                if (Stopping() || !Idle(kRetry)) break;
                continue;
            }
            shipped = rows.back().seq;
            shipped_ += static_cast<qint64>(rows.size());
            backlog_ -= static_cast<qint64>(rows.size());
            // Losing this write only means a resend, which the central key ignores.
            if (!WriteShipped(local, target, shipped, &error)) Fail(error);
            if (Stopping() && !Idle(std::chrono::milliseconds(0))) break;
        }
        local.close();
        central.close();
    }
    QSqlDatabase::removeDatabase(localName);
    QSqlDatabase::removeDatabase(centralName);
}

qint64 ForwardBacklog(const QString& journalPath, QString* error) {
    const QString name = Unique("backlog");
    qint64 backlog = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(journalPath);
        db.setConnectOptions("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000");
        QSqlQuery q(db);
        if (!db.open()) {
            *error = db.lastError().text();
        } else if (!q.exec("SELECT count(*) FROM results WHERE seq > "
                           "(SELECT coalesce(min(seq), 0) FROM forwarded)") ||
                   !q.next()) {
            *error = q.lastError().text();
        } else {
            backlog = q.value(0).toLongLong();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return backlog;
}

}  // namespace vexlon::records
