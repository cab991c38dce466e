// The result of a command-line run: one record per started channel, the exit code, and the
// JSON object that scripts read.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vexlon::cli {

struct ChannelResult {
    int channel = 0;
    std::string port;
    std::string device;
    bool ok = false;
    bool interrupted = false;  // still running when a signal ended the run
    bool hungUp = false;       // the unit's port hung up while the operation ran
    bool held = false;         // the channel is held (by this run's failure or before it)
    bool passedOver = false;   // held before the command: nothing was started on it
    int status = -1;           // -1: ended without a status code
    std::string message;
    double seconds = 0;
    unsigned okCount = 0;  // off-line runs
    unsigned ngCount = 0;
};

struct RunReport {
    std::string command;
    int exitCode = 0;
    std::vector<ChannelResult> channels;
    double runSeconds = 0;  // from the start of the command to the end of its last channel
    unsigned onlineCounter = 0;
    unsigned totalOk = 0;
    unsigned totalNg = 0;
    // Why nothing ran, when nothing did: a reason code scripts can branch on ("bad-input",
    // "units-in-use", "no-units", "no-idle-unit", "records-not-kept" or a gate's refusal such
    // as "no-part") and the text the operator is told.
    std::string errorCode;
    std::string error;
    // Once the units were looked for: how many answered, and the ports that did not.
    std::optional<int> unitsFound;
    std::vector<std::string> unansweredPorts;
    // With a central database: whether serial numbers of this run (or of records it shipped)
    // had already been programmed by another station.
    std::optional<bool> duplicateSerials;
    bool recordsNotKept = false;    // a record of the run could not be kept, required or not
    bool reportNotWritten = false;  // some of the output before the JSON could not be written
};

// One line of compact JSON.
std::string ToJson(const RunReport& report);

}  // namespace vexlon::cli
