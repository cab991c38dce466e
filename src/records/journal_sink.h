// The record sink of a station: records go into a bounded queue and a writer thread commits
// them to the journal, so the serial traffic never waits for the disk. A write that fails stays
// queued and is tried again, ever less often, until the journal takes it; only what finds the
// queue full is lost, counted, and its reason kept for the operator.
#pragma once

#include <QString>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/record.h"
#include "records/journal_store.h"

namespace vexlon::records {

// How often a failed write is tried again: after first, doubling up to most.
struct RetrySchedule {
    std::chrono::milliseconds first{100};
    std::chrono::milliseconds most{5000};
};

// 100 ms doubling to 5 s, or as VEXLON_JOURNAL_RETRY_MS says ("FIRST,MOST" in milliseconds).
RetrySchedule JournalRetrySchedule();
// 10,000 entries, or VEXLON_JOURNAL_QUEUE.
std::size_t JournalQueueLimit();

class JournalSink : public RecordSink {
  public:
    // Told (from the writer thread) when closing has to wait for a journal another program
    // holds: the reason and the entries waiting.
    using WaitNotice = std::function<void(const QString& why, std::size_t waiting)>;
    // How long closing waits for a journal another program holds.
    static constexpr std::chrono::seconds kCloseWait{30};

    explicit JournalSink(std::size_t capacity = JournalQueueLimit(),
                         RetrySchedule retry = JournalRetrySchedule())
        : capacity_(capacity), retry_(retry) {}
    ~JournalSink() override { Close(); }
    JournalSink(const JournalSink&) = delete;
    JournalSink& operator=(const JournalSink&) = delete;

    // Starts the writer thread and opens the journal there; false with the reason when the
    // journal cannot be opened (the thread is gone again).
    bool Start(const QString& path, QString* error, const FileAccess& access = PrivateFiles());
    // Never waits for the disk: a record that finds the queue full is counted as not kept.
    void Put(const Record& record) override;
    void SerialAdvanced(const std::string& space, std::uint32_t next) override;
    // On the calling thread, through a connection of its own: the writer's queue may be long,
    // and the download must not go before the number is kept.
    bool KeepNextSerial(const std::string& space, std::uint32_t next, std::string* why) override;
    void Released(const std::string& station, int channel, const std::string& socket,
                  std::int64_t atMs) override;
    // From the journal as it was at the start, and the good downloads put since.
    UnitDownload LastDownload(const std::string& port) override;
    // Writes what is queued and stops the thread. A journal another program holds is waited
    // for up to kCloseWait (told to notice first); what is still not written then, or cannot be
    // written for any other reason, is counted as not kept.
    void Close(const WaitNotice& notice = {});

    // Records and serial numbers that could not be kept, and why (the last reason).
    std::size_t NotKept() const;
    QString LastError() const;
    // Why the journal refuses writes now; empty while it takes them.
    QString WriteError() const;
    std::size_t Written() const;
    // The journal sequence number of the newest record written; 0 before the first.
    qint64 LastWrittenSeq() const;
    // Good downloads with serial numbers on are followed until the central database has checked
    // their start values (only while TrackChecks is on: with no central database nothing is).
    void TrackChecks(bool on);
    // Drops the downloads shipped through shippedThrough (checked), and takes those put longer
    // than wait ago that are not: their start values, each once.
    std::vector<std::uint32_t> TakeUnchecked(qint64 shippedThrough, std::chrono::milliseconds wait);
    // Whether entries are queued or being written.
    bool Writing() const;
    // Whether the journal refused the last write (or was held by another program at the open):
    // records queue up until it takes them again.
    bool Failing() const;
    // How many times records began to be lost: a loss after the journal last took a write
    // counts once however many records it loses.
    std::size_t LossEpisodes() const;

  private:
    void Push(JournalEntry entry);
    void Lose(std::size_t entries, const QString& why);
    void Loop(const QString& path, const FileAccess& access, std::promise<QString>* opened);

    const std::size_t capacity_;
    const RetrySchedule retry_;
    mutable std::mutex mutex_;
    std::map<std::string, UnitDownload> downloads_;  // by port; guarded by mutex_
    struct AwaitingCheck {
        std::chrono::steady_clock::time_point put;
        qint64 seq = 0;  // of the batch that wrote it; 0 until written
        std::uint32_t start = 0;
    };
    bool trackChecks_ = false;
    std::deque<AwaitingCheck> awaiting_;  // guarded by mutex_
    QString path_;
    FileAccess access_;
    // The connection KeepNextSerial writes through, on the thread that calls it.
    std::unique_ptr<JournalStore> direct_;
    std::condition_variable wake_;
    std::deque<JournalEntry> queue_;
    bool stopping_ = false;
    std::size_t notKept_ = 0;
    std::size_t written_ = 0;
    qint64 lastWrittenSeq_ = 0;
    bool inFlight_ = false;
    std::size_t inFlightCount_ = 0;
    bool failing_ = false;
    bool losing_ = false;  // since the last write the journal took
    std::size_t lossEpisodes_ = 0;
    WaitNotice notice_;
    QString lastError_;
    QString writeError_;
    std::thread thread_;
};

}  // namespace vexlon::records
