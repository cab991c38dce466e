#include "records/forwarder.h"

#include <QAtomicInt>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <utility>
#include <vector>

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
    "r.result, r.status, r.message, r.offline, r.held, j.part, j.image_sha256, j.data_sha256, "
    "j.settings_digest, j.crc, j.acc, u.station, u.number, u.started_ms, u.command "
    "FROM results r JOIN jobs j ON j.id = r.job_id JOIN runs u ON u.id = r.run_id "
    "WHERE r.seq > ? ORDER BY r.seq LIMIT ?";

bool ReadRows(QSqlDatabase& local, qint64 after, std::vector<ForwardRow>& rows, QString* error) {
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
        ForwardRow row;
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
        QSqlDatabase central = AddCentralConnection(url_, centralName);
        CentralBatch batch(central);
        const QString target = ForwardTarget(url_);
        QString error;
        std::vector<ForwardRow> rows;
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
            position_ = shipped;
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
                failing_ = false;
                if (stoppingBefore || !Idle(kPoll)) break;
                continue;
            }
            std::vector<SerialDuplicate> found;
            if (!batch.Write(rows, found, &error)) {
                Fail(error);
                central.close();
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
