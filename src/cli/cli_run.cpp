#include "cli/cli_run.h"
#include "channel/station.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/startup.h"
#include "app/station_lock.h"
#include "channel/firmware_upgrade.h"
#include "channel/transport.h"
#include "cli/cli_commands.h"
#include "cli/cli_dialogs.h"
#include "cli/cli_exit_code.h"
#include "cli/cli_hold.h"
#include "cli/cli_job.h"
#include "cli/cli_options.h"
#include "cli/cli_output.h"
#include "cli/cli_parts.h"
#include "cli/cli_pump.h"
#include "cli/cli_records.h"
#include "cli/cli_report.h"
#include "cli/cli_units.h"
#include "core/file_path.h"
#include "host/host.h"
#include "platform/qt_platform.h"
#include "platform/signal_wake.h"
#include "platform/units_lock.h"
#include "protocol/firmware.h"

namespace vexlon::cli {

namespace {

std::unique_ptr<Host> ConnectedHost(QtPlatform& platform, Random& random, Dialogs& dialogs) {
    auto host = MakeStation(platform.For(random, dialogs));
    ConnectPorts(platform.ports, *host);
    return host;
}

// Everything one run holds, from the first show of the job to its shut-down.
struct RunState {
    // refusal: why the units are not this run's (another program holds their station
    // lock); empty when they are, or when the command needs none.
    RunState(const CliOptions& o, platform::SignalWake& interruption, const std::string& refusal)
        : random(static_cast<std::uint64_t>(
              std::chrono::steady_clock::now().time_since_epoch().count())),
          host(Prepared(o, platform, random, dialogs)),
          pump(*host, platform.ports, interruption),
          records(*host),
          unitsRefusal(refusal) {
        // A refused run touches none of the units' ports, not even to list them.
        if (!refusal.empty()) host->claimUnits = [refusal] { return refusal; };
        host->log.onChange = [this](int index, const std::string& line) {
            if (index >= 0) output.Line(line);
        };
        FormShow(*host, {});
    }

    static std::unique_ptr<Host> Prepared(const CliOptions& o, QtPlatform& platform, Random& random,
                                          CliDialogs& dialogs) {
        if (!o.serialTable.empty()) platform.devices.SetTablePath(o.serialTable);
        platform.devices.onTableError = [](const std::string& e) {
            std::fprintf(stderr, "warning: %s\n", e.c_str());
        };
        // Only the upgrade from the default file needs it; for every other command the missing
        // file is the information line alone.
        if (o.command != "firmware-upgrade" || !o.firmware.empty())
            dialogs.unprinted.insert(kFirmwareMissingBox);
        return ConnectedHost(platform, random, dialogs);
    }

    RunOutput output;
    XorShiftRandom random;
    CliDialogs dialogs;
    QtPlatform platform;
    std::unique_ptr<Host> host;
    Pump pump;
    RunRecords records;
    std::string unitsRefusal;
};

// A run that stops before any unit is asked: the reason on standard error and in the log.
void Stop(RunState& s, RunReport& report, int code, const std::string& reason,
          const std::string& error) {
    std::fprintf(stderr, "vexlon-cli: %s\n", error.c_str());
    s.host->log.AddInfoLine("vexlon-cli: " + error);
    Raise(report.exitCode, code);
    report.errorCode = reason;
    report.error = error;
}

// Sets up the job; kExitOk, or the exit code of what is wrong with it and the reason in error.
int PrepareRun(RunState& s, const CliOptions& o, std::string& error) {
    Host& host = *s.host;
    if (int rc = PrepareJob(host, s.dialogs, o, error); rc != kExitOk) return rc;
    if (!o.firmware.empty() && !ReadFirmwareFile(host, o.firmware)) {
        error = "the firmware file \"" + o.firmware + "\" is not valid";
        return kExitBadInput;
    }
    if (o.command == "firmware-upgrade" && !host.firmware.firmwareValid) {
        error = "no valid firmware file";
        return kExitBadInput;
    }
    return kExitOk;
}

// Every exit after the first show ends here, as the window's shut-down: the ports closed through
// their close path, then the run log; a signal makes the exit code 128 + its number.
int Finish(RunState& s, const CliOptions& o, RunReport& report) {
    Host& host = *s.host;
    if (const int signal = s.pump.Signal()) {
        host.log.AddInfoLine("vexlon-cli: interrupted by " + SignalName(signal));
        Raise(report.exitCode, 128 + signal);
    }
    // Told before the run log is written, which keeps what standard output lost.
    if (s.output.Failed()) {
        host.log.AddInfoLine("vexlon-cli: the report could not be written to standard output");
        std::fprintf(stderr, "vexlon-cli: the report could not be written to standard output\n");
    }
    report.onlineCounter = host.ch.OnlineCounter;
    report.totalOk = host.ch.TotalOk;
    report.totalNg = host.ch.TotalNg;
    FormClose(host);
    FinishRecords(host, o.records, s.records, report);
    report.reportNotWritten = s.output.Failed();
    if (report.reportNotWritten) Raise(report.exitCode, kExitReportNotWritten);
    if (o.json) s.output.Line(ToJson(report));
    // The JSON itself may be what could not be written.
    if (s.output.Failed()) Raise(report.exitCode, kExitReportNotWritten);
    return report.exitCode;
}

void RunCommand(RunState& s, const CliOptions& o, RunReport& report) {
    Host& host = *s.host;
    std::string error;
    if (int rc = PrepareRun(s, o, error); rc != kExitOk)
        return Stop(s, report, rc, "bad-input", error);
    if (o.command.empty()) return;  // the job was only saved as a project
    // Refused after the job was checked: bad input comes before a unit that cannot be had.
    if (!s.unitsRefusal.empty())
        return Stop(s, report, kExitNoDevice, "units-in-use", s.unitsRefusal);
    if (int rc = StartRecords(host, o.records, s.records, error); rc != kExitOk) {
        Raise(report.exitCode, rc);
        report.errorCode = "records-not-kept";
        report.error = error;
        return;
    }
    ContinueSerialNumbers(host, o.records, o.settings.count("sn-start") != 0);
    if (s.pump.Interrupted()) return;
    const std::vector<std::string> unanswered = FindUnits(host, s.pump, o.waitMs);
    if (s.pump.Interrupted()) return;
    StartHolding(host, o);
    if (int rc = CheckUnits(host, o, unanswered, report, error); rc != kExitOk) {
        Stop(s, report, rc, "no-units", error);
    } else if (o.command == "offline") {
        RunOffline(host, s.pump, o, report);
    } else {
        RunChannelCommand(host, s.pump, s.platform.devices, o, report);
    }
}

// The port list and a release need nothing of the window's start-up or shut-down: they read
// no log settings and leave no run log behind.
int RunWithoutFirstShow(const CliOptions& o) {
    RunOutput output;
    XorShiftRandom random(0);
    CliDialogs dialogs;
    QtPlatform platform;
    if (!o.serialTable.empty()) platform.devices.SetTablePath(o.serialTable);
    platform.devices.onTableError = [](const std::string& e) {
        std::fprintf(stderr, "warning: %s\n", e.c_str());
    };
    const std::unique_ptr<Host> host = ConnectedHost(platform, random, dialogs);
    host->log.onChange = [&output](int index, const std::string& line) {
        if (index >= 0) output.Line(line);
    };
    std::error_code ec;
    host->startDirectory = Utf8FromPath(std::filesystem::current_path(ec));
    int code = kExitOk;
    if (o.command == "ports") {
        EnumeratePorts(*host);
        code = ListPorts(*host, platform.devices, output);
    } else {
        code = RunRelease(*host, o);
    }
    return output.Failed() ? Stronger(code, kExitReportNotWritten) : code;
}

}  // namespace

int RunCli(const std::vector<std::string>& args) {
    if (IsRecordsCommand(args)) return RunRecordsCommand(args);
    KeepRunningWithoutReader();
    ParseResult parsed = ParseCommandLine(args);
    if (parsed.options.help) {
        std::fputs((HelpText() + RecordsHelpText()).c_str(), stdout);
        return kExitOk;
    }
    if (parsed.options.version) {
        std::fputs(VersionText().c_str(), stdout);
        return kExitOk;
    }
    if (parsed.error.empty() && parsed.options.command == "parts") {
        std::fputs(PartsList().c_str(), stdout);
        return kExitOk;
    }
    if (parsed.error.empty()) parsed.error = CheckRecordOptions(parsed.options.records);
    const CliOptions& o = parsed.options;
    // A command line that cannot be used touches nothing: no first show, no log, no journal.
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "vexlon-cli: %s\n", parsed.error.c_str());
        if (std::find(args.begin(), args.end(), "--json") != args.end()) {
            // A script that asked for the JSON still gets it, however it misspelt the rest.
            RunReport report;
            report.command = parsed.options.command;
            report.exitCode = kExitBadInput;
            report.errorCode = "usage";
            report.error = parsed.error;
            std::fputs((ToJson(report) + "\n").c_str(), stdout);
        }
        return kExitBadInput;
    }
    // SIGINT, SIGTERM and SIGHUP end a run in order: the run marks its unfinished channels,
    // closes the ports through their normal close path and writes the run log before it exits
    // 128 + the signal. A terminal that goes away ends a run as an operator's Ctrl+C does.
    auto interruption =
        std::make_optional<platform::SignalWake>(platform::SignalWake::Watch::RunEnd);
    // Taken before anything lists the ports, which test-opens each.
    QtSerialDevices devices;
    if (!o.serialTable.empty()) devices.SetTablePath(o.serialTable);
    UnitsClaim units([&devices] { return UnitsLockPath(devices); }, "vexlon-cli " + o.command);
    const std::string unitsRefusal =
        NeedsUnits(o) ? ClaimUnits(units, o, *interruption) : std::string();
    if (o.command == "ports" || o.command == "release") {
        const int signal = interruption->Signal();
        // A listing or a release is short: a signal ends it as without a handler.
        interruption.reset();
        if (signal != 0) return 128 + signal;
        std::string error = CheckPaths(o);
        if (!error.empty()) {
            std::fprintf(stderr, "vexlon-cli: %s\n", error.c_str());
            return kExitBadInput;
        }
        if (!unitsRefusal.empty()) {
            std::fprintf(stderr, "vexlon-cli: %s\n", unitsRefusal.c_str());
            return kExitNoDevice;
        }
        return RunWithoutFirstShow(o);
    }
    RunState s(o, *interruption, unitsRefusal);
    RunReport report;
    report.command = o.command;
    std::string error = UseLogFolder(*s.host, o.logDir);
    if (error.empty()) error = CheckPaths(o);
    if (!error.empty())
        Stop(s, report, kExitBadInput, "bad-input", error);
    else
        RunCommand(s, o, report);
    return Finish(s, o, report);
}

}  // namespace vexlon::cli
