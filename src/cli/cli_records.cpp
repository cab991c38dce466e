#include "cli/cli_records.h"

#include <QDir>
#include <QSysInfo>
#include <chrono>
#include <cstdio>

#include "cli/cli_exit_code.h"
#include "cli/cli_options.h"
#include "host/host.h"
#include "job/settings_snapshot.h"
#include "recording/record_hooks.h"
#include "recording/serial_continuity.h"
#include "recording/serial_duplicates.h"
#include "records/journal_store.h"
#include "records/records_url.h"

namespace vexlon::cli {

namespace {

constexpr std::chrono::milliseconds kForwardGrace(3000);
constexpr std::chrono::milliseconds kDuplicatesPoll(250);

}  // namespace

QString JournalPath(const Host& host, const RecordOptions& o) {
    if (!o.file.empty()) return QString::fromStdString(o.file);
    return QDir(QString::fromStdString(host.startDirectory)).filePath(records::kJournalFileName);
}

namespace {

void TellDuplicates(Host& host, RunRecords& run, const std::vector<SerialDuplicate>& found) {
    ReportSerialDuplicates(host, found);
    run.duplicateSerials += found.size();
}

}  // namespace

std::string CheckRecordOptions(RecordOptions& o) {
    records::RecordsUrl url;
    QString why;
    if (!o.url.empty() && !records::ParseRecordsUrl(QString::fromStdString(o.url), url, &why))
        return why.toStdString();
    if (!o.url.empty() && !o.on)
        return "--records-url needs the journal: it cannot go with --no-records";
    if (!o.on && o.required) return "--no-records and --records-required contradict each other";
    if (o.station.empty()) o.station = QSysInfo::machineHostName().toStdString();
    if (o.station.empty()) o.station = "station";
    return {};
}

int StartRecords(Host& host, const RecordOptions& o, RunRecords& run) {
    if (!o.on) return kExitOk;
    QString error;
    records::JournalSink& sink = run.journal;
    if (!sink.Start(JournalPath(host, o), &error)) {
        std::fprintf(stderr, "vexlon-cli: %s\n", error.toUtf8().constData());
        run.unrecorded = true;
        if (o.required) {
            std::fprintf(stderr, "vexlon-cli: records are required: nothing is programmed\n");
            return kExitRecordsNotKept;
        }
        std::fprintf(stderr, "warning: this run is not recorded\n");
        return kExitOk;
    }
    host.records.sink = &sink;
    host.records.station = o.station;
    records::RecordsUrl url;
    if (!o.url.empty() && records::ParseRecordsUrl(QString::fromStdString(o.url), url, &error)) {
        run.forwarder = std::make_unique<records::Forwarder>(JournalPath(host, o), url);
        run.forwarder->Start();
        run.duplicatesPoll = std::make_unique<QTimer>();
        QObject::connect(run.duplicatesPoll.get(), &QTimer::timeout, [&host, &run] {
            TellDuplicates(host, run, run.forwarder->TakeDuplicates());
        });
        run.duplicatesPoll->start(kDuplicatesPoll);
    }
    return kExitOk;
}

void ContinueSerialNumbers(Host& host, const RecordOptions& o) {
    if (!SerialContinuityApplies(host) || !TakeSnapshot(host)) return;
    records::JournalStore store;
    QString error;
    // A second connection to the journal; the writer thread has its own.
    if (!store.Open(JournalPath(host, o), &error)) return;
    ContinueSerialFrom(host, store.NextSerial(CurrentJob(host), &error));
}

void FinishRecords(Host& host, const RecordOptions& o, RunRecords& run, RunReport& report) {
    records::JournalSink& sink = run.journal;
    sink.Close();
    if (run.forwarder) {
        run.duplicatesPoll.reset();
        // The run is over; the central database gets a moment to take what is left.
        run.forwarder->Stop(kForwardGrace);
        TellDuplicates(host, run, run.forwarder->TakeDuplicates());
        report.duplicateSerials = run.duplicateSerials > 0;
        if (run.duplicateSerials > 0) Raise(report.exitCode, kExitChannelFailed);
        if (const qint64 left = run.forwarder->Backlog(); left > 0)
            std::fprintf(stderr,
                         "vexlon-cli: %lld record(s) wait for the central database (%s); the "
                         "next run with --records-url ships them\n",
                         static_cast<long long>(left),
                         run.forwarder->LastError().toUtf8().constData());
    }
    const std::size_t lost = sink.NotKept();
    report.recordsNotKept = run.unrecorded || lost > 0;
    if (lost == 0) return;
    std::fprintf(stderr, "vexlon-cli: %zu production record(s) could not be kept: %s\n", lost,
                 sink.LastError().toUtf8().constData());
    if (o.required) Raise(report.exitCode, kExitRecordsNotKept);
}

}  // namespace vexlon::cli
