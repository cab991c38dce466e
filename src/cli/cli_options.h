// The command line of vexlon-cli: the job, the settings, the devices and the command.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/file_access.h"

namespace vexlon::cli {

enum ExitCode {
    kExitOk = 0,
    kExitChannelFailed = 1,
    kExitBadInput = 2,
    kExitNoDevice = 3,
    kExitRefused = 4,
    // 5 is the records' (cli_records.h).
    kExitHeld = 6,
    kExitReportNotWritten = 7,
};

// Production records of a run.
struct RecordOptions {
    bool on = true;           // --no-records switches records off
    std::string file;         // --records-file; production.sqlite3 in the start folder
    std::string url;          // --records-url postgresql://HOST[:PORT]/DB?user=U
    bool required = false;    // --records-required: no programming without records
    std::string station;      // --station; the host name when not given
    std::string group;        // --records-group: the group that shares the records' files
    std::string serialSpace;  // --serial-space; the project file's name when not given
    FileAccess access;        // the group's, once checked
};

struct CliOptions {
    std::string command;
    std::string project;
    std::string chip;
    std::string file;
    std::optional<std::string> binOffset;
    bool allowOutside = false;  // take an object file without its bytes outside the main flash
    std::string nvm;
    std::string saveProject;
    std::string serialTable;
    int waitMs = 3000;
    int waitUnitsSeconds = 0;  // --wait-units: how long to wait while another program has the units
    int expectUnits = 0;       // --expect-units N (1 .. 8); 0: any number of units will do
    bool json = false;
    std::string out;
    std::optional<std::string> start;
    std::optional<int> length;
    int listenSeconds = 10;
    std::string firmware;
    std::string logDir;  // empty: logs where the window puts them, from the start folder
    // Settings, by option name, as typed; applied to the window's controls in one place.
    std::map<std::string, std::string> settings;
    std::vector<std::pair<int, std::string>> wrp;  // --wrp N=VALUE
    RecordOptions records;
    int holdAfter = 0;          // --hold-after N (2 .. 20); 0: channels are never held
    int release = 0;            // the channel of the release command
    std::string releaseSocket;  // or its socket
    bool help = false;
    bool version = false;
};

struct ParseResult {
    CliOptions options;
    std::string error;  // empty when the command line is usable
};

// Whether an option of a run (by its name without the dashes) exists and takes a value.
enum class OptionArity { Unknown, Switch, Value };
OptionArity RunOptionArity(const std::string& name);

ParseResult ParseCommandLine(const std::vector<std::string>& args);
std::string HelpText();
std::string VersionText();

}  // namespace vexlon::cli
