/*
 * Runs a command-line command on the units and turns what each channel did into report rows.
 * StartCommand takes every channel that the command made busy as started. RunChannelCommand then
 * pumps the event loop until none of them is busy and builds each row from what a ChannelEnds
 * heard. Held channels that were passed over are added after that, and the exit code is folded
 * from the rows unless a code is already set. A finished read-memory is saved to the output file,
 * while RunOffline and ListPorts report from the channel counters and the port list.
 */
#include "cli/cli_commands.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <optional>

#include "app/commands.h"
#include "app/set_address_form.h"
#include "channel/offline.h"
#include "channel/transport.h"
#include "cli/cli_channel_ends.h"
#include "cli/cli_exit_code.h"
#include "cli/cli_hold.h"
#include "cli/cli_options.h"
#include "cli/cli_output.h"
#include "cli/cli_pump.h"
#include "cli/cli_upgrade.h"
#include "host/host.h"
#include "job/image_buffers.h"
#include "target/object_file.h"

namespace vexlon::cli {

std::string SignalName(int signal) {
    if (signal == SIGINT) return "SIGINT";
    if (signal == SIGTERM) return "SIGTERM";
    if (signal == SIGHUP) return "SIGHUP";
    return "signal " + std::to_string(signal);
}

// Connected adds 0 or 1, so the sum is the number of connected channels among 1 .. ChannelCount.
int ConnectedCount(const Host& host) {
    int n = 0;
    for (int c = 1; c <= host.ch.ChannelCount; ++c)
        n += host.ch[c].Connected;
    return n;
}

namespace {

std::map<std::string, std::string> DeviceNames(SerialDevices& devices) {
    std::map<std::string, std::string> names;
    for (const SerialDevice& d : devices.List())
        names[d.portName] = d.deviceName;
    return names;
}

constexpr const char* kNoIdleUnit = "no idle connected unit took the command";

struct Started {
    int channel;
    std::chrono::steady_clock::time_point at;
};

struct StartedCommand {
    std::vector<Started> channels;
    bool refused = false;  // a gate closed: its box has been shown
    CommandRefusal refusal = CommandRefusal::None;
    std::string box;
};

// Starts the command; returns the channels it started.
StartedCommand StartCommand(Host& host, Pump& pump, const CliOptions& o) {
    StartedCommand result;
    // Busy is taken before the command, so only channels the command itself made busy count as
    // started; a channel already running something is left out.
    std::array<bool, kMaxChannels> wasBusy{};
    for (int c = 1; c <= kMaxChannels; ++c)
        wasBusy[c - 1] = host.ch[c].Busy;
    const CommandRow* row = FindCommand(o.command);
    std::optional<CommandResult> r;
    // A firmware upgrade gives no CommandResult, so it is never refused here; read-address
    // dereferences o.start and o.length, which must both be set.
    if (row && row->id == CommandId::FirmwareUpgrade)
        StartUpgrades(host, pump);
    else if (row && row->id == CommandId::ReadAddress)
        r = RunReadAddress(host, *o.start, *o.length);
    else if (row)
        r = RunCommand(host, row->id);
    // A busy channel 1 is no refusal of the command: it is told as the channels that started.
    result.refused = r && r->Refused() && r->refusal != CommandRefusal::ChannelOneBusy;
    if (result.refused) {
        result.refusal = r->refusal;
        if (r->box) result.box = r->box->text;
    }
    const auto now = std::chrono::steady_clock::now();
    for (int c = 1; c <= kMaxChannels; ++c) {
        if (host.ch[c].Busy && !wasBusy[c - 1]) result.channels.push_back({c, now});
    }
    return result;
}

ChannelResult ResultOf(Host& host, const ChannelEnds& ends, const Started& s,
                       const std::map<std::string, std::string>& devices,
                       std::chrono::steady_clock::time_point end) {
    ChannelResult r;
    r.channel = s.channel;
    r.port = host.ch[s.channel].PortName;
    if (auto d = devices.find(r.port); d != devices.end()) r.device = d->second;
    const ChannelEnd& heard = ends.Of(s.channel);
    // ok needs both an end event and Outcome::Ok; a channel with no end heard keeps the ChannelEnd
    // defaults (outcome None, status -1).
    r.ok = heard.ended && heard.outcome == Outcome::Ok;
    r.held = heard.held;
    r.hungUp = heard.outcome == Outcome::HungUp;
    r.status = heard.status;
    r.message = heard.message;
    // An empty message is filled in from the state, and with no end heard the operation counts as
    // dropped.
    if (r.message.empty()) {
        r.message = !heard.ended ? "operation abandoned (receive error or hang-up)"
                    : !r.ok      ? "failed"
                                 : "ok";
    }
    // Measured from the shared start to this channel's own end: started at 0.0 s and idle at 12.5
    // s gives 12.5.
    r.seconds = std::chrono::duration<double>(end - s.at).count();
    return r;
}

int SaveReadMemory(Host& host, const std::string& path) {
    // Saves the flash range of the read image; hex and S-record files keep the addresses first ..
    // last, and a binary file gets the bytes from offset 0 to last - first.
    const std::uint32_t first = host.chip.flashStart;
    const std::uint32_t last = host.chip.flashEnd;
    std::string error;
    bool ok;
    // The command line took only the extensions an object file is read by.
    const ObjectFileKind kind = ObjectFileKindOf(path);
    if (kind == ObjectFileKind::IntelHex)
        ok =
            SavInOffstBinaryToHexFileRT(path, host.images.image.data(), first, first, last, &error);
    else if (kind == ObjectFileKind::SRecord)
        ok = SaveInOffstBinaryToMotFileRT(path, host.images.image.data(), first, first, last,
                                          &error);
    else
        ok = DoSaveToBinaryFile(path, host.images.image.data(), 0, last - first, &error);
    if (!ok)
        std::fprintf(stderr, "vexlon-cli: cannot write \"%s\": %s\n", path.c_str(), error.c_str());
    return ok ? kExitOk : kExitBadInput;
}

}  // namespace

int ListPorts(Host& host, SerialDevices& devices, RunOutput& output) {
    // The ports as the port list holds them: listing them again would add each a second time.
    const auto names = DeviceNames(devices);
    for (const std::string& port : host.form.ComboBoxCOM.items) {
        const auto d = names.find(port);
        output.Line(port + "\t" + (d == names.end() ? "" : d->second));
    }
    return host.form.ComboBoxCOM.items.empty() ? kExitNoDevice : kExitOk;
}

void RunOffline(Host& host, Pump& pump, const CliOptions& o, RunReport& report) {
    StartOfflineProgrm1Click(host);
    // The predicate never holds, so only the limit of listenSeconds * 1000 ms ends the wait from
    // this side; 30 s gives 30000 ms.
    pump.Until([] { return false; }, static_cast<qint64>(o.listenSeconds) * 1000);
    for (int c = 1; c <= host.ch.ChannelCount; ++c) {
        ChannelResult r;
        r.channel = c;
        r.port = host.ch[c].PortName;
        r.okCount = host.ch[c].OkCount;
        r.ngCount = host.ch[c].NgCount;
        // A channel is ok when it counted no NG part, whatever its OK count; a channel without a
        // port name gets no row.
        r.ok = r.ngCount == 0;
        r.message = "OK=" + std::to_string(r.okCount) + ", NG=" + std::to_string(r.ngCount);
        if (!r.port.empty()) report.channels.push_back(r);
    }
    Raise(report.exitCode, host.ch.TotalNg ? kExitChannelFailed : kExitOk);
}

namespace {

// A channel whose operation was still running when the signal came.
void MarkInterrupted(Host& host, ChannelResult& r, int signal) {
    // status -1 matches a channel that never ended, and the interruption also goes into the
    // channel's own log.
    r.ok = false;
    r.interrupted = true;
    r.status = -1;
    r.message = "interrupted by " + SignalName(signal) + " before the operation ended";
    host.log.ChannelLog(r.channel, "Interrupted by " + SignalName(signal) + "!");
}

// The exit code of a command whose started channels have all ended; names every failed one.
// A held channel passed over is no failure, but the line must see it: kExitHeld where nothing
// failed (also when every unit was held and none started).
int ExitCodeOf(const RunReport& report) {
    int code = kExitOk;
    bool started = false;
    bool passedOver = false;
    for (const ChannelResult& r : report.channels) {
        // passedOver rows come from ReportHeld; started becomes true with the first row that
        // really started, interrupted or not.
        passedOver = passedOver || r.passedOver;
        started = started || !r.passedOver;
        if (r.ok || r.interrupted || r.passedOver) continue;
        code = kExitChannelFailed;
        std::fprintf(stderr, "vexlon-cli: channel %d (%s) failed: %s%s\n", r.channel,
                     r.port.c_str(), r.message.c_str(), r.held ? " (now held)" : "");
    }
    if (code == kExitOk && passedOver) return kExitHeld;
    // No started row at all (no idle connected unit took the command) prints kNoIdleUnit and gives
    // kExitNoDevice.
    if (!started) {
        std::fprintf(stderr, "vexlon-cli: %s\n", kNoIdleUnit);
        code = kExitNoDevice;
    }
    return code;
}

}  // namespace

void RunChannelCommand(Host& host, Pump& pump, SerialDevices& devices, const CliOptions& o,
                       RunReport& report) {
    const auto begin = std::chrono::steady_clock::now();
    // Made before the command starts, so this command's start and end events are heard; its
    // destructor unsubscribes when the run returns.
    const ChannelEnds heard(host);
    const StartedCommand command = StartCommand(host, pump, o);
    const std::vector<Started>& started = command.channels;
    // The box text becomes the report's error, and the wait below still runs over any channel that
    // did start.
    if (command.refused) {
        Raise(report.exitCode, kExitRefused);
        report.errorCode = RefusalCode(command.refusal);
        report.error = command.box;
    }
    std::map<int, std::chrono::steady_clock::time_point> ends;
    // True once no started channel is Busy; it also stores in ends the first moment each channel
    // is seen idle.
    const auto ended = [&] {
        bool busy = false;
        for (const Started& s : started) {
            if (host.ch[s.channel].Busy)
                busy = true;
            else if (!ends.count(s.channel))
                ends[s.channel] = std::chrono::steady_clock::now();
        }
        return !busy;
    };
    // -1 sets no time limit, so only ended() or a signal (see pump.Interrupted below) ends the
    // wait.
    pump.Until(ended, -1);
    if (o.command == "firmware-upgrade") {
        std::vector<int> channels;
        for (const Started& s : started)
            channels.push_back(s.channel);
        // ended is handed on so the upgrade finish waits on the same channels and goes on stamping
        // their end times.
        FinishUpgrades(host, pump, channels, ended);
    }
    const auto names = DeviceNames(devices);
    auto last = begin;
    for (const Started& s : started) {
        const auto end = ends.count(s.channel) ? ends[s.channel] : std::chrono::steady_clock::now();
        last = std::max(last, end);
        report.channels.push_back(ResultOf(host, heard, s, names, end));
        // Only channels still Busy after the wait are marked interrupted; one that ended before
        // the signal keeps the result it was heard to have.
        if (pump.Interrupted() && host.ch[s.channel].Busy)
            MarkInterrupted(host, report.channels.back(), pump.Signal());
    }
    ReportHeld(host, o, report);
    report.runSeconds = std::chrono::duration<double>(last - begin).count();
    // A refusal or any other code already set wins, and only otherwise are the rows folded into a
    // code.
    if (report.exitCode == kExitOk) report.exitCode = ExitCodeOf(report);
    // With nothing started and no refusal box, the report names the missing idle unit by a fixed
    // error code.
    if (started.empty() && report.error.empty() && report.exitCode == kExitNoDevice) {
        report.errorCode = "no-idle-unit";
        report.error = kNoIdleUnit;
    }
    // An interrupted read holds only what came before the signal: no image is better than a
    // partial one that looks whole.
    if (report.exitCode == kExitOk && o.command == "read-memory" && !pump.Interrupted())
        report.exitCode = SaveReadMemory(host, o.out);
}

}  // namespace vexlon::cli
