// The production records of a vexlon-cli run (the journal, its forwarder, serial-number
// continuity) and the `records` and `yield` commands, which take options of their own.
#pragma once

#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/cli_report.h"
#include "records/station_records.h"

namespace vexlon {
struct Host;
}

namespace vexlon::cli {

// Exit code of a run whose records are required but could not all be kept.
inline constexpr int kExitRecordsNotKept = 5;

// The journal of a run and, with a central database, its forwarder.
struct RunRecords {
    explicit RunRecords(Host& host) : station(host) {}
    records::StationRecords station;
    // Asks the forwarder for serial numbers other stations had already programmed, so they
    // are told while the run goes on.
    std::unique_ptr<QTimer> duplicatesPoll;
    std::size_t duplicateSerials = 0;
    // Tells a loss of records in the log as it happens, once for each loss episode.
    std::unique_ptr<QTimer> lossPoll;
    std::size_t toldLosses = 0;
    bool unrecorded = false;  // the journal could not be opened
};

// The journal file of the run: --records-file, or production.sqlite3 in the start folder.
QString JournalPath(const Host& host, const RecordOptions& options);
// What is wrong with the record options, empty when nothing; gives the station its default.
std::string CheckRecordOptions(RecordOptions& options);
// True when the command line is a `records` or `yield` command.
bool IsRecordsCommand(const std::vector<std::string>& args);
int RunRecordsCommand(const std::vector<std::string>& args);
std::string RecordsHelpText();

// Opens the journal and hands the host its sink. A journal that cannot be opened ends the run
// (exit code returned, the reason in error) only when records are required; otherwise the run
// goes on without.
int StartRecords(Host& host, const RecordOptions& options, RunRecords& run, std::string& error);
// Continues the job's serial numbers from the journal, when it holds a later one.
// startGiven: --sn-start was given, and wins over the journal's value (with a line saying so).
void ContinueSerialNumbers(Host& host, const RecordOptions& options, bool startGiven);
// Writes what is queued; tells what could not be kept and the serial numbers other stations
// had already programmed, in the report and its exit code: the records code when records are
// required and some were not kept, the failed-channel code for serial numbers programmed
// twice.
void FinishRecords(Host& host, const RecordOptions& options, RunRecords& run, RunReport& report);

}  // namespace vexlon::cli
