/*
 * Queues journal entries from any thread and writes them in batches on one writer thread that
 * holds its own store connection. Push is the only way into the queue. Loop drains it under the
 * shared mutex, releasing the lock around each disk call, and retries a failed batch with doubling
 * delays. The same mutex guards the per-port download map, the downloads awaiting a check and the
 * counters the getters read. Entries are kept only after Start returns true, and Close returns
 * once the thread has drained the queue or given it up.
 */
#include "records/journal_sink.h"

#include <QStringList>
#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>
#include <vector>

#include "host/command_table.h"
namespace vexlon::records {

namespace {

// A batch is what queued up while the last one was committed, up to this many entries.
constexpr std::size_t kBatchLimit = 512;

// Wall-clock milliseconds, stored with serial entries; the waits for checks are timed on the
// steady clock instead.
std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// Reads "first,most" in milliseconds. Both must parse, first must be above zero and most at least
// first, or the defaults stand: "250,8000" gives 250 ms growing to 8 s, while "500,100" is
// ignored.
RetrySchedule JournalRetrySchedule() {
    RetrySchedule r;
    const QStringList parts = qEnvironmentVariable("VEXLON_JOURNAL_RETRY_MS").split(',');
    bool first = false;
    bool most = false;
    const int f = parts.value(0).toInt(&first);
    const int m = parts.value(1).toInt(&most);
    if (first && most && f > 0 && m >= f) {
        r.first = std::chrono::milliseconds(f);
        r.most = std::chrono::milliseconds(m);
    }
    return r;
}

// Any value that is not a positive integer, such as "0" or an unset variable, gives 10000 entries.
std::size_t JournalQueueLimit() {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("VEXLON_JOURNAL_QUEUE", &ok);
    return ok && n > 0 ? static_cast<std::size_t>(n) : 10000;
}

// Blocks until the writer thread has tried the open. An empty string means it opened; otherwise
// the thread has already returned and is joined, so thread_ is no longer joinable and Push refuses
// entries.
bool JournalSink::Start(const QString& path, QString* error, const FileAccess& access) {
    std::promise<QString> opened;
    std::future<QString> result = opened.get_future();
    stopping_ = false;
    path_ = path;
    access_ = access;
    thread_ = std::thread([this, path, access, &opened] { Loop(path, access, &opened); });
    *error = result.get();
    if (error->isEmpty()) return true;
    thread_.join();
    return false;
}

void JournalSink::Push(JournalEntry entry) {
    {
        std::lock_guard lock(mutex_);
        // Entries put before a successful Start or after Close are counted as lost, not queued.
        if (!thread_.joinable() || stopping_) {
            Lose(1, "the journal is closed");
            return;
        }
        // Entries in flight count against capacity, so a batch being retried still takes room:
        // with 10000 and 512 in flight, 9488 more can wait.
        if (queue_.size() + inFlightCount_ >= capacity_) {
            Lose(1, QString("the journal's queue is full (%1 entries wait): %2")
                        .arg(capacity_)
                        .arg(failing_ ? writeError_ : "the disk does not keep up"));
            return;
        }
        queue_.push_back(std::move(entry));
    }
    wake_.notify_one();
}

void JournalSink::Put(const Record& record) {
    bool awaits = false;
    if (record.command == CommandOf(CommandId::Download).word &&
        record.result == RecordResult::Good) {
        std::lock_guard lock(mutex_);
        // The awaiting entry starts unnumbered (seq 0) until the writer assigns one after the
        // record is written.
        awaits = trackChecks_ && record.serialOn;
        if (awaits) awaiting_.push_back({std::chrono::steady_clock::now(), 0, record.serialStart});
        // Recorded at once rather than when written, so LastDownload answers for the unit while
        // its record still waits in the queue.
        downloads_[record.port] = {
            record.job,         record.serialSpace,     record.serialOn,
            record.serialStart, record.serialIncrement, record.serialBigEndian,
            record.downloadedMs};
    }
    JournalEntry e;
    e.record = record;
    e.awaitsCheck = awaits;
    Push(std::move(e));
}

void JournalSink::TrackChecks(bool on) {
    std::lock_guard lock(mutex_);
    trackChecks_ = on;
    // Turning tracking off drops every pending check.
    if (!on) awaiting_.clear();
}

std::vector<std::uint32_t> JournalSink::TakeUnchecked(qint64 shippedThrough,
                                                      std::chrono::milliseconds wait) {
    // A check whose number has shipped is dropped, one younger than wait stays, and any other is
    // taken and dropped. With wait 30 s, a download put 40 s ago that is still unnumbered or
    // numbered past shippedThrough has its start value taken.
    const auto due = std::chrono::steady_clock::now() - wait;
    std::lock_guard lock(mutex_);
    std::vector<std::uint32_t> taken;
    std::deque<AwaitingCheck> left;
    for (const AwaitingCheck& a : awaiting_) {
        if (a.seq != 0 && a.seq <= shippedThrough) continue;
        if (a.put > due)
            left.push_back(a);
        else if (std::find(taken.begin(), taken.end(), a.start) == taken.end())
            taken.push_back(a.start);  // eight units given one start value: told once
    }
    awaiting_.swap(left);
    return taken;
}

UnitDownload JournalSink::LastDownload(const std::string& port) {
    std::lock_guard lock(mutex_);
    const auto found = downloads_.find(port);
    // An unknown port gives a default-constructed UnitDownload.
    return found != downloads_.end() ? found->second : UnitDownload{};
}

void JournalSink::SerialAdvanced(const std::string& space, std::uint32_t next) {
    JournalEntry e;
    e.isSerial = true;
    e.record.serialSpace = space;
    e.nextSerial = next;
    e.atMs = NowMs();
    Push(std::move(e));
}

// Writes on the caller's thread, past the queue, through a second connection opened on first use
// and kept until Close. A store that found the file busy at open is kept as well, and a failed
// write then reports the path.
bool JournalSink::KeepNextSerial(const std::string& space, std::uint32_t next, std::string* why) {
    QString error;
    if (!direct_) {
        auto store = std::make_unique<JournalStore>();
        if (!store->Open(path_, &error, access_) && !store->BusyAtOpen()) {
            *why = error.toStdString();
            return false;
        }
        direct_ = std::move(store);
    }
    if (direct_->KeepNextSerial(space, next, NowMs(), &error)) return true;
    *why = QString("records file \"%1\": %2").arg(path_, error).toStdString();
    return false;
}

void JournalSink::Released(const std::string& station, int channel, const std::string& socket,
                           std::int64_t atMs) {
    JournalEntry e;
    e.isRelease = true;
    e.record.station = station;
    e.record.channel = channel;
    e.record.socket = socket;
    e.atMs = atMs;
    Push(std::move(e));
}

// Called with the mutex held. A run of losses is one episode until a good write or a passing
// writability probe clears losing_: three refused pushes in a row add three to notKept_ and one
// episode.
void JournalSink::Lose(std::size_t entries, const QString& why) {
    notKept_ += entries;
    lastError_ = why;
    if (losing_) return;
    losing_ = true;
    ++lossEpisodes_;
}

// The notice is left for Loop, which calls it at most once if a failing write holds it at the end.
// The join waits until the queue is drained or given up.
void JournalSink::Close(const WaitNotice& notice) {
    {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable()) return;
        stopping_ = true;
        notice_ = notice;
    }
    wake_.notify_one();
    thread_.join();
    direct_.reset();
}

std::size_t JournalSink::NotKept() const {
    std::lock_guard lock(mutex_);
    return notKept_;
}

std::size_t JournalSink::Written() const {
    std::lock_guard lock(mutex_);
    return written_;
}

qint64 JournalSink::LastWrittenSeq() const {
    std::lock_guard lock(mutex_);
    return lastWrittenSeq_;
}

bool JournalSink::Writing() const {
    std::lock_guard lock(mutex_);
    return inFlight_ || !queue_.empty();
}

QString JournalSink::LastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

QString JournalSink::WriteError() const {
    std::lock_guard lock(mutex_);
    return writeError_;
}

bool JournalSink::Failing() const {
    std::lock_guard lock(mutex_);
    return failing_;
}

std::size_t JournalSink::LossEpisodes() const {
    std::lock_guard lock(mutex_);
    return lossEpisodes_;
}

void JournalSink::Loop(const QString& path, const FileAccess& access,
                       std::promise<QString>* opened) {
    JournalStore store;
    QString error;
    // A failed open goes back through the promise and ends the thread before any entry can be
    // queued.
    if (!store.Open(path, &error, access)) {
        opened->set_value(error);
        return;
    }
    // A file held by another program at open still starts the writer, marked failing so it probes
    // for writability on the retry delay.
    if (store.BusyAtOpen()) {
        std::lock_guard lock(mutex_);
        failing_ = true;
        writeError_ = error;
    }
    {
        // Read before the open is told, so a device search right after finds what its units
        // hold. A journal that cannot tell it leaves the downloads unknown, no worse.
        std::map<std::string, UnitDownload> downloads;
        QString why;
        if (store.UnitDownloads(downloads, &why)) {
            std::lock_guard lock(mutex_);
            downloads_ = std::move(downloads);
        }
    }
    opened->set_value(QString());
    std::vector<JournalEntry> batch;
    batch.reserve(kBatchLimit);
    auto delay = retry_.first;
    std::optional<std::chrono::steady_clock::time_point> closeBy;
    bool told = false;
    // From here on the lock is held except around the store's calls, so Push never waits on the
    // disk.
    std::unique_lock lock(mutex_);
    for (;;) {
        // A batch that failed is tried again as it was, so the journal keeps their order.
        if (batch.empty()) {
            const auto due = [this] { return stopping_ || !queue_.empty(); };
            // Only a failing writer wakes by itself, to probe the file; a healthy one sleeps until
            // there is work or a stop.
            if (failing_)
                wake_.wait_for(lock, delay, due);
            else
                wake_.wait(lock, due);
            if (queue_.empty() && stopping_) return;
            if (queue_.empty()) {
                // Nothing to write, but a gate waits for the journal to take writes again.
                if (!failing_) continue;
                lock.unlock();
                const bool writable = store.Writable(&error);
                lock.lock();
                if (writable) {
                    failing_ = false;
                    losing_ = false;
                    writeError_.clear();
                    delay = retry_.first;
                } else {
                    writeError_ = QString("records file \"%1\": %2").arg(path, error);
                    // With 200 and 5000, the probe waits 200, 400, 800, 1600 and 3200 ms, then
                    // 5000 each time.
                    delay = std::min(delay * 2, retry_.most);
                }
                continue;
            }
            while (!queue_.empty() && batch.size() < kBatchLimit) {
                batch.push_back(std::move(queue_.front()));
                queue_.pop_front();
            }
            // inFlight_ keeps Writing true while the queue is empty, and inFlightCount_ lets Push
            // count these entries against capacity.
            inFlight_ = true;
            inFlightCount_ = batch.size();
        }
        lock.unlock();
        const bool ok = store.Write(batch, &error);
        lock.lock();
        if (ok) {
            written_ += batch.size();
            lastWrittenSeq_ = store.LastSeq();
            // Each such record's own number is at most the batch's last.
            auto next = awaiting_.begin();
            // Awaiting checks are numbered in the order they were put, so each awaiting entry
            // takes the first unnumbered one. Because it gets the batch's last number,
            // TakeUnchecked drops it only once the whole batch has shipped.
            for (const JournalEntry& e : batch) {
                if (!e.awaitsCheck) continue;
                while (next != awaiting_.end() && next->seq != 0)
                    ++next;
                if (next == awaiting_.end()) break;
                next->seq = lastWrittenSeq_;
            }
            inFlight_ = false;
            inFlightCount_ = 0;
            failing_ = false;
            losing_ = false;
            writeError_.clear();
            delay = retry_.first;
            batch.clear();
            continue;
        }
        failing_ = true;
        writeError_ = QString("records file \"%1\": %2").arg(path, error);
        if (stopping_) {
            // Only another program's lock is worth waiting for at the end; a full disk or a
            // damaged file does not mend itself while the operator waits.
            const auto now = std::chrono::steady_clock::now();
            // The close deadline starts at the first failure seen after stopping, not at Close.
            if (!closeBy) closeBy = now + kCloseWait;
            if (!IsBusy(error) || now >= *closeBy) {
                // The entries queued behind the failed batch, never tried, are counted lost with
                // it.
                Lose(batch.size() + queue_.size(), writeError_);
                queue_.clear();
                batch.clear();
                inFlight_ = false;
                inFlightCount_ = 0;
                return;
            }
            // The notice is called once, outside the lock, with the number of entries still
            // waiting.
            if (!told && notice_) {
                told = true;
                const WaitNotice notice = notice_;
                const QString why = writeError_;
                const std::size_t waiting = batch.size() + queue_.size();
                lock.unlock();
                notice(why, waiting);
                lock.lock();
            }
        }
        const bool wasStopping = stopping_;
        // While not stopping, Close cuts this wait short so the stop path comes at once. Once
        // stopping, the condition cannot become true and the full delay passes before the next
        // try.
        wake_.wait_for(lock, delay, [&] { return stopping_ != wasStopping; });
        delay = std::min(delay * 2, retry_.most);
    }
}

}  // namespace vexlon::records
