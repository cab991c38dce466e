// The production-record options of vexlon-cli and the `records` and `yield` commands. Kept
// apart from the run options: they are taken out of the command line before the run's parser
// sees it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "records/forwarder.h"
#include "records/journal_sink.h"

namespace vexlon {
struct Host;
}

namespace vexlon::cli {

// Exit code of a run whose records are required but could not all be kept.
inline constexpr int kExitRecordsNotKept = 5;

struct RecordOptions {
    bool on = true;         // --no-records switches records off
    std::string file;       // --records-file; production.sqlite3 in the start folder
    std::string url;        // --records-url postgresql://HOST[:PORT]/DB?user=U
    bool required = false;  // --records-required: no programming without records
    std::string station;    // --station; the host name when not given
};

// The journal of a run and, with a central database, its forwarder.
struct RecordsSession {
    records::JournalSink journal;
    std::unique_ptr<records::Forwarder> forwarder;
};

// Takes the record options out of args; false with the reason when one is malformed.
bool TakeRecordOptions(std::vector<std::string>& args, RecordOptions& options, std::string& error);
// True when the command line is a `records` or `yield` command.
bool IsRecordsCommand(const std::vector<std::string>& args);
int RunRecordsCommand(const std::vector<std::string>& args);
std::string RecordsHelpText();

// Opens the journal and hands the host its sink. A journal that cannot be opened ends the run
// (exit code returned) only when records are required; otherwise the run goes on without.
int StartRecords(Host& host, const RecordOptions& options, RecordsSession& session);
// Continues the job's serial numbers from the journal, when it holds a later one.
void ContinueSerialNumbers(Host& host, const RecordOptions& options);
// Writes what is queued; tells what could not be kept. Returns the run's exit code, or the
// records exit code when records are required and some were not kept.
int FinishRecords(const RecordOptions& options, RecordsSession& session, int exitCode);

}  // namespace vexlon::cli
