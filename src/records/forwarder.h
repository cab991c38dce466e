// Ships the journal's records, in order, to the central database. The journal stays the
// record of truth: the forwarder reads it, sends what the central database has not
// acknowledged, and retries while the server is unreachable. Each record carries its journal's
// id and its journal sequence number, a unique pair centrally, so a resend never doubles one.
#pragma once

#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "core/serial_duplicate.h"

#include "records/records_url.h"

namespace vexlon::records {

class Forwarder {
  public:
    Forwarder(QString journalPath, RecordsUrl url) : journal_(journalPath), url_(url) {}
    ~Forwarder() { Stop(std::chrono::milliseconds(0)); }
    Forwarder(const Forwarder&) = delete;
    Forwarder& operator=(const Forwarder&) = delete;

    void Start();
    // Tells the forwarder that new records are in the journal.
    void Wake();
    // Ships what it can for at most grace, then stops; the rest waits for the next start. A
    // statement under way when the grace is over has as long again to be answered before its
    // connection is cut, so this returns whatever the server does.
    void Stop(std::chrono::milliseconds grace);

    qint64 Shipped() const { return shipped_.load(); }
    // The journal sequence number up to which the central database has acknowledged.
    qint64 ShippedThrough() const { return position_.load(); }
    // Whether the last round failed (server away, journal unreadable): what is left waits.
    bool Failing() const { return failing_.load(); }
    // Records of the journal not yet acknowledged (as of the last look; after Stop, as the
    // journal is then).
    qint64 Backlog() const { return backlog_.load(); }
    QString LastError() const;
    // The serial numbers found already programmed by other stations since the last call.
    std::vector<SerialDuplicate> TakeDuplicates();

  private:
    void Loop();
    void Fail(const QString& error);
    bool Idle(std::chrono::milliseconds wait);
    bool Stopping() const;
    // The central connection's socket while it is open (-1: none), for Stop to cut.
    void Expose(qintptr socket);
    void CutCentral();

    const QString journal_;
    const RecordsUrl url_;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    bool stopping_ = false;
    bool woken_ = false;
    bool looping_ = false;
    std::chrono::steady_clock::time_point deadline_;
    bool cutting_ = false;  // Stop cuts the central connection, any made from now on too
    qintptr centralSocket_ = -1;
    bool cut_ = false;
    std::atomic<qint64> shipped_{0};
    std::atomic<qint64> backlog_{0};
    std::atomic<qint64> position_{0};
    std::atomic<bool> failing_{false};
    QString lastError_;
    std::vector<SerialDuplicate> duplicates_;
};

// What a journal holds that no central database has yet: the records not shipped to target
// (with target empty, to the one it is furthest behind on), and whether any central database
// was ever set to take its records.
struct ForwardBacklogCount {
    qint64 left = 0;
    bool shipping = false;
};
// False with the reason when the journal cannot tell.
bool CountForwardBacklog(const QString& journalPath, const QString& target,
                         ForwardBacklogCount& count, QString* error);
// The records of the journal not shipped to the central database it is furthest behind on; -1
// with the reason on failure.
qint64 ForwardBacklog(const QString& journalPath, QString* error);

// The key the journal keeps the shipped position under.
QString ForwardTarget(const RecordsUrl& url);

}  // namespace vexlon::records
