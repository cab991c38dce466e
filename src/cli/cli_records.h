// The production records of a vexlon-cli run (the journal, its forwarder, serial-number
// continuity) and the `records` and `yield` commands, which take options of their own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "records/forwarder.h"
#include "records/journal_sink.h"

namespace vexlon {
struct Host;
}

namespace vexlon::cli {

// Exit code of a run whose records are required but could not all be kept.
inline constexpr int kExitRecordsNotKept = 5;

// The journal of a run and, with a central database, its forwarder.
struct RunRecords {
    records::JournalSink journal;
    std::unique_ptr<records::Forwarder> forwarder;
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
// (exit code returned) only when records are required; otherwise the run goes on without.
int StartRecords(Host& host, const RecordOptions& options, RunRecords& run);
// Continues the job's serial numbers from the journal, when it holds a later one.
void ContinueSerialNumbers(Host& host, const RecordOptions& options);
// Writes what is queued; tells what could not be kept. Returns the run's exit code, or the
// records exit code when records are required and some were not kept.
int FinishRecords(const RecordOptions& options, RunRecords& run, int exitCode);

}  // namespace vexlon::cli
