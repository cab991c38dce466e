// The record sink of a station: records go into a bounded queue and a writer thread commits
// them to the journal, so the serial traffic never waits for the disk. What cannot be kept
// (queue full, file not writable) is counted and its reason kept for the operator.
#pragma once

#include <QString>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "core/record.h"
#include "records/journal_store.h"

namespace vexlon::records {

class JournalSink : public RecordSink {
  public:
    explicit JournalSink(std::size_t capacity = 8192) : capacity_(capacity) {}
    ~JournalSink() override { Close(); }
    JournalSink(const JournalSink&) = delete;
    JournalSink& operator=(const JournalSink&) = delete;

    // Starts the writer thread and opens the journal there; false with the reason when the
    // journal cannot be opened (the thread is gone again).
    bool Start(const QString& path, QString* error);
    // Never waits for the disk: a record that finds the queue full is counted as not kept.
    void Put(const Record& record) override;
    void SerialAdvanced(const RecordJob& job, std::uint32_t next) override;
    void Released(const std::string& station, int channel, std::int64_t atMs) override;
    // Writes what is queued and stops the thread.
    void Close();

    // Records and serial numbers that could not be kept, and why (the last reason).
    std::size_t NotKept() const;
    QString LastError() const;
    std::size_t Written() const;
    // The journal sequence number of the newest record written; 0 before the first.
    qint64 LastWrittenSeq() const;
    // Whether entries are queued or being written.
    bool Writing() const;

  private:
    void Push(JournalEntry entry);
    void Loop(const QString& path, std::promise<QString>* opened);

    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<JournalEntry> queue_;
    bool stopping_ = false;
    std::size_t notKept_ = 0;
    std::size_t written_ = 0;
    qint64 lastWrittenSeq_ = 0;
    bool inFlight_ = false;
    QString lastError_;
    std::thread thread_;
};

}  // namespace vexlon::records
