// Setting up the job of a command-line run: the part, the object file, the data file or a
// project, and the settings, all through the same handlers the window uses.
#pragma once

#include <string>

#include "cli/cli_dialogs.h"
#include "cli/cli_options.h"

namespace vexlon {
struct Host;
}

namespace vexlon::cli {

// What is wrong with the files the command line names before anything is loaded or any unit
// is asked: a serial device table that cannot be read, an output file that cannot be
// written. Empty when nothing is.
std::string CheckPaths(const CliOptions& options);
// Makes the --log-dir folder when it does not exist and takes it as the host's log folder; the
// reason it cannot be used, or empty. An empty dir leaves the logs where the window puts them.
std::string UseLogFolder(Host& host, const std::string& dir);
// Returns kExitOk, or kExitBadInput with the reason in error.
int PrepareJob(Host& host, CliDialogs& dialogs, const CliOptions& options, std::string& error);
// Applies the settings options to the window's controls.
int ApplySettings(Host& host, const CliOptions& options, std::string& error);

}  // namespace vexlon::cli
