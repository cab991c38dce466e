// The production records of a station, started and stopped alike by the window and the tool:
// the journal written by its own thread, handed to the host as its sink, and with a central
// database a forwarder shipping the journal to it.
#pragma once

#include <QString>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/serial_duplicate.h"
#include "records/forwarder.h"
#include "records/journal_sink.h"

namespace vexlon {
struct Host;
}

namespace vexlon::records {

// The host's name, or "station" where it has none: what records are labelled with by default.
std::string DefaultStationName();

class StationRecords {
  public:
    explicit StationRecords(Host& host) : host_(host) {}
    ~StationRecords() { Stop(std::chrono::milliseconds(0)); }
    StationRecords(const StationRecords&) = delete;
    StationRecords& operator=(const StationRecords&) = delete;

    // Opens the journal and hands the host its sink; with a url that reads, starts shipping.
    // False with the reason when the journal cannot be opened: then nothing is kept.
    bool Start(const QString& journalPath, const std::string& url, QString* error,
               const FileAccess& access = PrivateFiles());
    // Takes the sink from the host, writes what is queued (told to notice when that waits for
    // another program's lock), gives the central database up to grace to take what is left,
    // and stops both.
    void Stop(std::chrono::milliseconds grace, const JournalSink::WaitNotice& notice = {});

    bool Recording() const { return journal_ != nullptr && !stopped_; }
    const QString& JournalPath() const { return path_; }
    // Null when the journal could not be opened, or (the forwarder) without a central database;
    // both stay to be asked what they kept after Stop.
    JournalSink* Journal() const { return journal_.get(); }
    Forwarder* Shipping() const { return forwarder_.get(); }
    // Said once when the records start: why an address was not shipped to, or that its link is
    // not verified TLS. Empty when there is nothing to say.
    const QString& LinkNotice() const { return linkNotice_; }

    // The serial numbers the central database found programmed by another station, once each.
    std::vector<SerialDuplicate> TakeDuplicates();
    // How long a download's start value may wait for the central check before the operator is
    // told it could not be checked; programming never waits for it.
    static constexpr std::chrono::milliseconds kCheckWait{5000};
    // The downloads whose start values the central database has not checked within kCheckWait
    // (or, with wait 0, by now), each counted once.
    std::vector<std::uint32_t> TakeUnchecked(std::chrono::milliseconds wait = kCheckWait);
    // Whether every record written so far has been checked centrally, or cannot be for now.
    bool DuplicatesSettled() const;

  private:
    Host& host_;
    QString path_;
    std::unique_ptr<JournalSink> journal_;
    std::unique_ptr<Forwarder> forwarder_;
    bool stopped_ = true;
    QString linkNotice_;
};

}  // namespace vexlon::records
