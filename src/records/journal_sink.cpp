#include "records/journal_sink.h"

#include <chrono>
#include <utility>
#include <vector>

namespace vexlon::records {

namespace {

// A batch is what queued up while the last one was committed, up to this many entries.
constexpr std::size_t kBatchLimit = 512;
constexpr int kWriteAttempts = 3;
constexpr auto kRetryDelay = std::chrono::milliseconds(200);

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

bool JournalSink::Start(const QString& path, QString* error) {
    std::promise<QString> opened;
    std::future<QString> result = opened.get_future();
    stopping_ = false;
    thread_ = std::thread([this, path, &opened] { Loop(path, &opened); });
    *error = result.get();
    if (error->isEmpty()) return true;
    thread_.join();
    return false;
}

void JournalSink::Push(JournalEntry entry) {
    {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable() || stopping_) {
            ++notKept_;
            lastError_ = "the journal is closed";
            return;
        }
        if (queue_.size() >= capacity_) {
            ++notKept_;
            lastError_ = "the journal's queue is full: the disk does not keep up";
            return;
        }
        queue_.push_back(std::move(entry));
    }
    wake_.notify_one();
}

void JournalSink::Put(const Record& record) {
    JournalEntry e;
    e.record = record;
    Push(std::move(e));
}

void JournalSink::SerialAdvanced(const RecordJob& job, std::uint32_t next) {
    JournalEntry e;
    e.isSerial = true;
    e.record.job = job;
    e.nextSerial = next;
    e.atMs = NowMs();
    Push(std::move(e));
}

void JournalSink::Released(const std::string& station, int channel, std::int64_t atMs) {
    JournalEntry e;
    e.isRelease = true;
    e.record.station = station;
    e.record.channel = channel;
    e.atMs = atMs;
    Push(std::move(e));
}

void JournalSink::Close() {
    {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable()) return;
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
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

void JournalSink::Loop(const QString& path, std::promise<QString>* opened) {
    JournalStore store;
    QString error;
    if (!store.Open(path, &error)) {
        opened->set_value(error);
        return;
    }
    opened->set_value(QString());
    std::vector<JournalEntry> batch;
    batch.reserve(kBatchLimit);
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            while (!queue_.empty() && batch.size() < kBatchLimit) {
                batch.push_back(std::move(queue_.front()));
                queue_.pop_front();
            }
            inFlight_ = true;
        }
        bool ok = false;
        for (int attempt = 0; attempt < kWriteAttempts && !ok; ++attempt) {
            if (attempt > 0) std::this_thread::sleep_for(kRetryDelay);
            ok = store.Write(batch, &error);
        }
        {
            std::lock_guard lock(mutex_);
            inFlight_ = false;
            if (ok) {
                written_ += batch.size();
                lastWrittenSeq_ = store.LastSeq();
            } else {
                notKept_ += batch.size();
                lastError_ = QString("records file \"%1\": %2").arg(path, error);
            }
        }
        batch.clear();
    }
}

}  // namespace vexlon::records
