// The result of a command-line run: one record per started channel, the exit code, and the
// JSON object that scripts read.
#pragma once

#include <string>
#include <vector>

namespace vexlon::cli {

struct ChannelResult {
    int channel = 0;
    std::string port;
    std::string device;
    bool ok = false;
    bool interrupted = false;  // still running when SIGINT or SIGTERM ended the run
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
    std::string error;  // why the run stopped early, when it did
};

// One line of compact JSON.
std::string ToJson(const RunReport& report);

}  // namespace vexlon::cli
