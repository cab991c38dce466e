/*
 * Owns a station's journal and, when a central address parses, the forwarder that ships it; Start
 * first stops whatever an earlier Start left running. While recording, the host's records go to
 * the journal through its sink pointer, and the journal tracks central checks only when a
 * forwarder exists. TakeUnchecked and DuplicatesSettled compare the journal's sequence numbers
 * with how far the forwarder has shipped.
 */
#include "records/station_records.h"

#include <QSysInfo>

#include "host/host.h"
#include "records/records_url.h"

namespace vexlon::records {

// An empty host name falls back to the fixed label.
std::string DefaultStationName() {
    const std::string name = QSysInfo::machineHostName().toStdString();
    return name.empty() ? "station" : name;
}

// The journal is started in a local pointer, so a failure leaves journal_ null and the host
// without a sink. An address that does not parse still records to the journal, with the reason
// left in linkNotice_.
bool StationRecords::Start(const QString& journalPath, const std::string& url, QString* error,
                           const FileAccess& access) {
    Stop(std::chrono::milliseconds(0));
    forwarder_.reset();
    journal_.reset();
    path_ = journalPath;
    linkNotice_.clear();
    auto journal = std::make_unique<JournalSink>();
    if (!journal->Start(journalPath, error, access)) return false;
    journal_ = std::move(journal);
    stopped_ = false;
    host_.records.sink = journal_.get();
    RecordsUrl parsed;
    QString why;
    if (url.empty()) return true;
    if (!ParseRecordsUrl(QString::fromStdString(url), parsed, &why)) {
        // A settings file from before passwords were refused, say: the journal is kept.
        linkNotice_ = why + "; the records stay in the journal";
        return true;
    }
    linkNotice_ = TlsNotice(parsed);
    forwarder_ = std::make_unique<Forwarder>(journalPath, parsed);
    journal_->TrackChecks(true);
    forwarder_->Start();
    return true;
}

void StationRecords::Stop(std::chrono::milliseconds grace, const JournalSink::WaitNotice& notice) {
    // The sink is taken from the host only when it is this journal's, and before the close, so no
    // record is handed to a journal that is closing.
    if (host_.records.sink == journal_.get()) host_.records.sink = nullptr;
    if (journal_) journal_->Close(notice);
    // Stopped after the journal is closed; grace bounds how long it may still take to reach the
    // central database.
    if (forwarder_) forwarder_->Stop(grace);
    stopped_ = true;
}

std::vector<SerialDuplicate> StationRecords::TakeDuplicates() {
    return forwarder_ ? forwarder_->TakeDuplicates() : std::vector<SerialDuplicate>{};
}

std::vector<std::uint32_t> StationRecords::TakeUnchecked(std::chrono::milliseconds wait) {
    if (!journal_ || !forwarder_) return {};
    return journal_->TakeUnchecked(forwarder_->ShippedThrough(), wait);
}

bool StationRecords::DuplicatesSettled() const {
    if (!journal_ || !forwarder_) return true;
    if (journal_->Writing()) return false;
    // Settled once shipping has reached the last written sequence number, or when the forwarder is
    // failing, since then no central check will come for now.
    return forwarder_->ShippedThrough() >= journal_->LastWrittenSeq() || forwarder_->Failing();
}

}  // namespace vexlon::records
