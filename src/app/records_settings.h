// Where the window's production records go and whether they are required, kept in a small
// text file in the start folder beside the log settings (never in a project: a project travels
// between stations, the database of a station does not). No password is ever kept: the driver
// reads ~/.pgpass (or the file PGPASSFILE names), and an address carrying one is refused.
#pragma once

#include <string>

namespace vexlon {

inline constexpr const char* kRecordsConfigFileName = "VexlonRecords.cfg";

struct RecordsSettings {
    // Empty: the journal file alone; otherwise postgresql://HOST[:PORT]/DB?user=U, the
    // central database the journal's records are shipped to.
    std::string url;
    bool required = false;
    // Empty: the records' files are the user's alone; otherwise the group that shares them.
    std::string group;
    // The name the station's records carry, as --station gives it; empty: the host's name.
    std::string station = {};
    // Whether a job's serial numbers continue from the journal's next value when it is loaded
    // with an older start value (a project saved before a crash).
    bool continueSerials = true;
    // The name of the serial space the station's jobs number their parts in; empty: the
    // project file's name. Stations that load one job from differently named files give it
    // the same name here, so their numbers are checked against each other.
    std::string serialSpace = {};

    bool operator==(const RecordsSettings&) const = default;
};

std::string RecordsConfigPath(const std::string& startDirectory);
// Empty when the name can name a serial space; otherwise why not. The records keep the space as
// one text with '|' between its parts, so the name may not hold one.
std::string SerialSpaceNameProblem(const std::string& name);
// Reads the settings; a missing file gives the defaults. False with the reason when the file
// is there but cannot be read (settings then stay the defaults).
bool ReadRecordsSettings(const std::string& path, RecordsSettings& settings, std::string* error);
// Written with the access the settings give their files.
bool WriteRecordsSettings(const std::string& path, const RecordsSettings& settings,
                          std::string* error);

}  // namespace vexlon
