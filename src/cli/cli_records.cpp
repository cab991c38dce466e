/*
 * Sets up, watches and closes the production records of a vexlon-cli run. CheckRecordOptions
 * checks and fills in the options before anything starts. StartRecords opens the journal through
 * StationRecords, gives the host the station name, the required flag and the serial space, and
 * starts timers that report record losses and, when shipping to a central database, serial numbers
 * programmed twice. FinishRecords stops those timers and the station, then folds duplicates and
 * unkept records into the report and its exit code. RunRecords carries the state these calls
 * share, so StartRecords and FinishRecords must get the same one.
 */
#include "cli/cli_records.h"

#include <QDir>
#include <chrono>
#include <cstdio>

#include "app/records_settings.h"
#include "cli/cli_exit_code.h"
#include "cli/cli_options.h"
#include "host/host.h"
#include "job/settings_snapshot.h"
#include "recording/record_events.h"
#include "recording/serial_continuity.h"
#include "recording/serial_duplicates.h"
#include "records/journal_serials.h"
#include "records/journal_store.h"
#include "records/records_url.h"
#include "records/station_records.h"

namespace vexlon::cli {

namespace {

// How long FinishRecords lets the station go on shipping to the central database after the run is
// over.
constexpr std::chrono::milliseconds kForwardGrace(3000);
// Interval of both polls, the loss poll as well as the duplicates poll.
constexpr std::chrono::milliseconds kDuplicatesPoll(250);

}  // namespace

QString JournalPath(const Host& host, const RecordOptions& o) {
    // --records-file wins; otherwise the journal sits in the host's start folder under
    // kJournalFileName.
    if (!o.file.empty()) return QString::fromStdString(o.file);
    return QDir(QString::fromStdString(host.startDirectory)).filePath(records::kJournalFileName);
}

namespace {

// The count adds up over every poll and the final call in FinishRecords, which turns any count
// above zero into a failed run.
void TellDuplicates(Host& host, RunRecords& run, const std::vector<SerialDuplicate>& found) {
    ReportSerialDuplicates(host, found);
    run.duplicateSerials += found.size();
}

}  // namespace

// Returns an empty string when the options fit together, else the first problem found. The URL is
// parsed first, so a malformed one is reported even with --no-records. The options are changed in
// place (station default, access), so later calls must get this same RecordOptions.
std::string CheckRecordOptions(RecordOptions& o) {
    records::RecordsUrl url;
    QString why;
    if (!o.url.empty() && !records::ParseRecordsUrl(QString::fromStdString(o.url), url, &why))
        return why.toStdString();
    if (!o.url.empty() && !o.on)
        return "--records-url needs the journal: it cannot go with --no-records";
    if (!o.on && o.required) return "--no-records and --records-required contradict each other";
    // Only an empty station name is replaced; a name that was given is kept as it is.
    if (o.station.empty()) o.station = records::DefaultStationName();
    if (const std::string bad = SerialSpaceNameProblem(o.serialSpace); !bad.empty())
        return "--serial-space: " + bad;
    std::string bad;
    // FileAccessForGroup also fills o.access, which the journal's Start and ContinueSerialNumbers
    // use.
    if (!FileAccessForGroup(o.group, o.access, &bad)) return "--records-group: " + bad;
    return {};
}

int StartRecords(Host& host, const RecordOptions& o, RunRecords& run, std::string& error) {
    // With --no-records nothing is opened; FinishRecords then finds no journal and counts nothing
    // as lost.
    if (!o.on) return kExitOk;
    QString why;
    // When the open fails, unrecorded is set, so the report marks records as not kept even when
    // the run goes on without them.
    if (!run.station.Start(JournalPath(host, o), o.url, &why, o.access)) {
        std::fprintf(stderr, "vexlon-cli: %s\n", why.toUtf8().constData());
        run.unrecorded = true;
        if (o.required) {
            std::fprintf(stderr, "vexlon-cli: records are required: nothing is programmed\n");
            error = why.toStdString() + "; records are required: nothing is programmed";
            return kExitRecordsNotKept;
        }
        std::fprintf(stderr, "warning: this run is not recorded\n");
        return kExitOk;
    }
    // A journal that opens but already cannot write is treated like one that cannot open when
    // records are required. The station is stopped with no wait, so nothing queued holds up the
    // exit.
    if (const records::JournalSink* sink = run.station.Journal(); o.required && sink->Failing()) {
        const QString busy = sink->WriteError();
        run.station.Stop(std::chrono::milliseconds(0));
        std::fprintf(stderr, "vexlon-cli: %s\n", busy.toUtf8().constData());
        std::fprintf(stderr, "vexlon-cli: records are required: nothing is programmed\n");
        run.unrecorded = true;
        error = busy.toStdString() + "; records are required: nothing is programmed";
        return kExitRecordsNotKept;
    }
    // When records are not required, the run goes on and the records stay queued in memory.
    if (const records::JournalSink* sink = run.station.Journal(); sink->Failing())
        std::fprintf(stderr,
                     "vexlon-cli: %s; the records wait in memory until the journal takes them\n",
                     sink->WriteError().toUtf8().constData());
    // The host gets these only after the journal has opened; when the open fails, the host's
    // records settings are left as they were.
    host.records.station = o.station;
    host.records.required = o.required;
    host.records.serialSpaceName = o.serialSpace;
    if (const QString& notice = run.station.LinkNotice(); !notice.isEmpty())
        std::fprintf(stderr, "warning: %s\n", notice.toUtf8().constData());
    run.lossPoll = std::make_unique<QTimer>();
    // One log line for each change in the episode count: with toldLosses at 1 and LossEpisodes at
    // 3, a single line is written and toldLosses becomes 3.
    QObject::connect(run.lossPoll.get(), &QTimer::timeout, [&host, &run] {
        const records::JournalSink* sink = run.station.Journal();
        if (!sink || sink->LossEpisodes() == run.toldLosses) return;
        run.toldLosses = sink->LossEpisodes();
        host.log.AddInfoLine("vexlon-cli: production records are being lost: " +
                             sink->LastError().toStdString());
    });
    run.lossPoll->start(kDuplicatesPoll);
    // Shipping() gives the forwarder, and is non-null only when a central database was given;
    // without one there is no duplicates poll.
    if (run.station.Shipping()) {
        run.duplicatesPoll = std::make_unique<QTimer>();
        QObject::connect(run.duplicatesPoll.get(), &QTimer::timeout, [&host, &run] {
            TellDuplicates(host, run, run.station.TakeDuplicates());
        });
        run.duplicatesPoll->start(kDuplicatesPoll);
    }
    return kExitOk;
}

void ContinueSerialNumbers(Host& host, const RecordOptions& o, bool startGiven) {
    records::ContinueSerialsFromJournal(host, JournalPath(host, o), o.access, startGiven);
}

void FinishRecords(Host& host, const RecordOptions& o, RunRecords& run, RunReport& report) {
    // Both timers are destroyed first, so neither fires again; the TakeDuplicates call below then
    // collects whatever the last poll left.
    run.duplicatesPoll.reset();
    run.lossPoll.reset();
    // The run is over; the central database gets a moment to take what is left.
    bool waited = false;
    // The callback runs only when Stop has to wait for queued records; waited lets the closing
    // line say whether the journal then took them all.
    run.station.Stop(kForwardGrace, [&waited](const QString& why, std::size_t waiting) {
        waited = true;
        std::fprintf(stderr,
                     "vexlon-cli: %s; waiting up to %lld s for it to take %zu queued record(s)\n",
                     why.toUtf8().constData(),
                     static_cast<long long>(records::JournalSink::kCloseWait.count()), waiting);
    });
    if (const records::Forwarder* forwarder = run.station.Shipping()) {
        TellDuplicates(host, run, run.station.TakeDuplicates());
        // The run is over: what the central database has not checked by now is not checked.
        ReportUncheckedSerials(host, run.station.TakeUnchecked(std::chrono::milliseconds(0)));
        report.duplicateSerials = run.duplicateSerials > 0;
        if (run.duplicateSerials > 0) Raise(report.exitCode, kExitChannelFailed);
        // The records left are not lost: they stay in the journal for the next run that ships.
        if (const qint64 left = forwarder->Backlog(); left > 0)
            std::fprintf(stderr,
                         "vexlon-cli: %lld record(s) wait for the central database (%s); the "
                         "next run with --records-url ships them\n",
                         static_cast<long long>(left), forwarder->LastError().toUtf8().constData());
    }
    const records::JournalSink* sink = run.station.Journal();
    // With no journal (--no-records, or an open that failed) nothing counts as lost.
    const std::size_t lost = sink ? sink->NotKept() : 0;
    // recordsNotKept is set even when records are not required; only the exit code below depends
    // on --records-required.
    report.recordsNotKept = run.unrecorded || lost > 0;
    if (waited && lost == 0)
        std::fprintf(stderr, "vexlon-cli: the journal took every queued record once it was free\n");
    if (lost == 0) return;
    std::fprintf(stderr, "vexlon-cli: %zu production record(s) could not be kept: %s\n", lost,
                 sink->LastError().toUtf8().constData());
    if (o.required) Raise(report.exitCode, kExitRecordsNotKept);
}

}  // namespace vexlon::cli
