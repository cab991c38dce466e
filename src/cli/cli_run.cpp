#include "cli/cli_run.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>

#include "app/commands.h"
#include "app/host.h"
#include "app/set_address_form.h"
#include "app/startup.h"
#include "channel/dispatch.h"
#include "channel/offline.h"
#include "cli/cli_dialogs.h"
#include "cli/cli_job.h"
#include "cli/cli_options.h"
#include "cli/cli_records.h"
#include "cli/cli_report.h"
#include "link/firmware.h"
#include "link/transport.h"
#include "platform/qt_platform.h"
#include "target/object_file.h"

namespace vexlon::cli {

namespace {

// Calls after() behind every event a port delivers (bytes, receive error, hang-up).
void WatchPorts(std::array<QtSerialPort, kMaxChannels>& ports, std::function<void()>& after) {
    for (QtSerialPort& port : ports) {
        QtSerialPort::Events e = port.GetEvents();
        e.received = [&after, next = e.received](const std::uint8_t* data, std::size_t n) {
            next(data, n);
            if (after) after();
        };
        e.receiveError = [&after, next = e.receiveError] {
            next();
            if (after) after();
        };
        e.hangup = [&after, next = e.hangup] {
            next();
            if (after) after();
        };
        port.SetEvents(std::move(e));
    }
}

// The event loop with the 10-ms tick, which ends operations that get no answer, so a unit that
// never answers cannot hold the run. done() is asked after every tick and every port event: the
// end of a run is seen when its last reply has been handled, not up to a tick later.
class Pump {
  public:
    Pump(Host& host, std::array<QtSerialPort, kMaxChannels>& ports) : host_(host) {
        WatchPorts(ports, afterPortEvent_);
    }

    // Runs until done() or limitMs (negative: no limit) have passed.
    void Until(const std::function<bool()>& done, qint64 limitMs) {
        if (done()) return;
        QElapsedTimer clock;
        clock.start();
        QEventLoop loop;
        QTimer tick;
        tick.setInterval(10);
        QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
            Timer1Timer(host_);
            if (done() || (limitMs >= 0 && clock.elapsed() >= limitMs)) loop.quit();
        });
        afterPortEvent_ = [&] {
            if (done()) loop.quit();
        };
        tick.start();
        loop.exec();
        afterPortEvent_ = nullptr;
    }

  private:
    Host& host_;
    std::function<void()> afterPortEvent_;
};

int ConnectedCount(const Host& host) {
    int n = 0;
    for (int c = 1; c <= host.ch.ChannelCount; ++c)
        n += host.ch[c].Connected;
    return n;
}

std::map<std::string, std::string> DeviceNames(SerialDevices& devices) {
    std::map<std::string, std::string> names;
    for (const SerialDevice& d : devices.List())
        names[d.portName] = d.deviceName;
    return names;
}

bool IsGateRefusal(const std::string& text) {
    return text == "请选择并确认芯片型号！" || text == "请加载目标文件！";
}

struct Started {
    int channel;
    std::chrono::steady_clock::time_point at;
};

// Starts the command; returns the channels it started.
std::vector<Started> StartCommand(Host& host, CliDialogs& dialogs, const CliOptions& o) {
    static const std::map<std::string, void (*)(Host&)> kChannelCommands = {
        {"download", SpdBtnDownLoadClick},
        {"auto", AutoSpdBtnClick},
        {"blank-check", SpdBtnBlankChkClick},
        {"erase", SpdBtnEraseClick},
        {"program", SpdBtnProgClick},
        {"verify", SpdBtnVerifyClick},
        {"write-option-bytes", SpdBtnWrtOPBClick},
        {"read-option-bytes", ReadOptionByte1Click},
        {"read-id", ReadDU32diChipID1Click},
        {"read-memory", ReadChipMemory1Click},
        {"read-address", ReadAddress1Click},
    };
    std::array<bool, kMaxChannels> wasBusy{};
    for (int c = 1; c <= kMaxChannels; ++c)
        wasBusy[c - 1] = host.ch[c].Busy;
    if (o.command == "read-address") {
        const std::string start = *o.start;
        const int length = *o.length;
        dialogs.formScripts["TSetAddressForm"] = [&host, start, length](ModalForm& m) {
            auto& form = static_cast<TSetAddressForm&>(m);
            form.EditAddr.text = start;
            form.SpinEditRD.value = length;
            form.BitBtnOKClick(host);
        };
    }
    if (o.command == "firmware-upgrade") {
        for (int c = 1; c <= host.ch.ChannelCount; ++c) {
            if (host.ch[c].Connected && !host.ch[c].Busy) {
                host.ch[c].RxLength = 0;
                StartFirmwareUpgrade(host, c);
            }
        }
    } else {
        kChannelCommands.at(o.command)(host);
    }
    std::vector<Started> started;
    const auto now = std::chrono::steady_clock::now();
    for (int c = 1; c <= kMaxChannels; ++c) {
        if (host.ch[c].Busy && !wasBusy[c - 1]) started.push_back({c, now});
    }
    return started;
}

ChannelResult ResultOf(Host& host, const Started& s,
                       const std::map<std::string, std::string>& devices,
                       std::chrono::steady_clock::time_point end) {
    ChannelResult r;
    r.channel = s.channel;
    r.port = host.ch[s.channel].PortName;
    if (auto d = devices.find(r.port); d != devices.end()) r.device = d->second;
    const OperationOutcome& out = host.ch.OutcomeOf(s.channel);
    r.ok = out.ended && !out.failed;
    r.status = out.hasStatus ? out.status : -1;
    r.message = out.message;
    if (r.message.empty()) {
        r.message = !out.ended   ? "operation abandoned (receive error or hang-up)"
                    : out.failed ? "failed"
                                 : "ok";
    }
    r.seconds = std::chrono::duration<double>(end - s.at).count();
    return r;
}

int SaveReadMemory(Host& host, const std::string& path) {
    std::string ext = path.substr(
        path.find_last_of('.') == std::string::npos ? path.size() : path.find_last_of('.'));
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::uint32_t first = host.chip.flashStart;
    const std::uint32_t last = host.chip.flashEnd;
    std::string error;
    bool ok;
    if (ext == ".hex" || ext == ".ihx")
        ok =
            SavInOffstBinaryToHexFileRT(path, host.images.image.data(), first, first, last, &error);
    else if (ext == ".s19" || ext == ".s28" || ext == ".s37" || ext == ".srec" || ext == ".mot")
        ok = SaveInOffstBinaryToMotFileRT(path, host.images.image.data(), first, first, last,
                                          &error);
    else
        ok = DoSaveToBinaryFile(path, host.images.image.data(), 0, last - first, &error);
    if (!ok)
        std::fprintf(stderr, "vexlon-cli: cannot write \"%s\": %s\n", path.c_str(), error.c_str());
    return ok ? kExitOk : kExitBadInput;
}

int ListPorts(Host& host, SerialDevices& devices) {
    EnumeratePorts(host);
    const auto names = DeviceNames(devices);
    for (const std::string& port : host.form.ComboBoxCOM.items) {
        const auto d = names.find(port);
        std::printf("%s\t%s\n", port.c_str(), d == names.end() ? "" : d->second.c_str());
    }
    return host.form.ComboBoxCOM.items.empty() ? kExitNoDevice : kExitOk;
}

void RunOffline(Host& host, Pump& pump, const CliOptions& o, RunReport& report) {
    StartOfflineProgrm1Click(host);
    pump.Until([] { return false; }, static_cast<qint64>(o.listenSeconds) * 1000);
    for (int c = 1; c <= host.ch.ChannelCount; ++c) {
        ChannelResult r;
        r.channel = c;
        r.port = host.ch[c].PortName;
        r.okCount = host.ch[c].OkCount;
        r.ngCount = host.ch[c].NgCount;
        r.ok = r.ngCount == 0;
        r.message = "OK=" + std::to_string(r.okCount) + ", NG=" + std::to_string(r.ngCount);
        if (!r.port.empty()) report.channels.push_back(r);
    }
    report.exitCode = host.ch.TotalNg ? kExitChannelFailed : kExitOk;
}

// The exit code of a command whose started channels have all ended; names every failed one.
int ExitCodeOf(const RunReport& report) {
    int code = kExitOk;
    for (const ChannelResult& r : report.channels) {
        if (r.ok) continue;
        code = kExitChannelFailed;
        std::fprintf(stderr, "vexlon-cli: channel %d (%s) failed: %s\n", r.channel, r.port.c_str(),
                     r.message.c_str());
    }
    if (report.channels.empty()) {
        std::fprintf(stderr, "vexlon-cli: no idle connected unit took the command\n");
        code = kExitNoDevice;
    }
    return code;
}

void RunChannelCommand(Host& host, Pump& pump, CliDialogs& dialogs, SerialDevices& devices,
                       const CliOptions& o, RunReport& report) {
    const std::size_t boxesBefore = dialogs.boxes.size();
    const auto begin = std::chrono::steady_clock::now();
    const std::vector<Started> started = StartCommand(host, dialogs, o);
    for (std::size_t i = boxesBefore; i < dialogs.boxes.size(); ++i) {
        if (IsGateRefusal(dialogs.boxes[i])) report.exitCode = kExitRefused;
    }
    std::map<int, std::chrono::steady_clock::time_point> ends;
    pump.Until(
        [&] {
            bool busy = false;
            for (const Started& s : started) {
                if (host.ch[s.channel].Busy)
                    busy = true;
                else if (!ends.count(s.channel))
                    ends[s.channel] = std::chrono::steady_clock::now();
            }
            return !busy;
        },
        -1);
    const auto names = DeviceNames(devices);
    auto last = begin;
    for (const Started& s : started) {
        const auto end = ends.count(s.channel) ? ends[s.channel] : std::chrono::steady_clock::now();
        last = std::max(last, end);
        report.channels.push_back(ResultOf(host, s, names, end));
    }
    report.runSeconds = std::chrono::duration<double>(last - begin).count();
    if (report.exitCode == kExitOk) report.exitCode = ExitCodeOf(report);
    if (report.exitCode == kExitOk && o.command == "read-memory")
        report.exitCode = SaveReadMemory(host, o.out);
}

// Sets up the job; returns kExitOk or the exit code of what is wrong with it.
int PrepareRun(Host& host, CliDialogs& dialogs, const CliOptions& o) {
    std::string error;
    if (int rc = PrepareJob(host, dialogs, o, error); rc != kExitOk) {
        std::fprintf(stderr, "vexlon-cli: %s\n", error.c_str());
        return rc;
    }
    if (!o.firmware.empty() && !ReadFirmwareFile(host, o.firmware)) {
        std::fprintf(stderr, "vexlon-cli: the firmware file \"%s\" is not valid\n",
                     o.firmware.c_str());
        return kExitBadInput;
    }
    if (o.command == "firmware-upgrade" && !host.firmware.firmwareValid) {
        std::fprintf(stderr, "vexlon-cli: no valid firmware file\n");
        return kExitBadInput;
    }
    return kExitOk;
}

// Searches the units and waits until every opened one has identified itself, or the time is up.
void FindUnits(Host& host, Pump& pump, int waitMs) {
    host.discoveryPending = false;
    DiscoverDevices(host);
    const int opened = static_cast<int>(
        std::min<std::size_t>(host.form.ComboBoxCOM.items.size(), host.ch.ChannelCount));
    pump.Until([&] { return ConnectedCount(host) >= opened; }, waitMs);
}

}  // namespace

int RunCli(const std::vector<std::string>& commandLine) {
    if (IsRecordsCommand(commandLine)) return RunRecordsCommand(commandLine);
    std::vector<std::string> args = commandLine;
    RecordOptions recordOptions;
    std::string recordError;
    const bool recordOptionsOk = TakeRecordOptions(args, recordOptions, recordError);
    const ParseResult parsed = ParseCommandLine(args);
    if (parsed.options.help) {
        std::fputs((HelpText() + RecordsHelpText()).c_str(), stdout);
        return kExitOk;
    }
    const CliOptions& o = parsed.options;
    std::string error = recordOptionsOk ? parsed.error : recordError;
    if (error.empty()) error = CheckPaths(o);
    if (!error.empty()) {
        std::fprintf(stderr, "vexlon-cli: %s\n", error.c_str());
        return kExitBadInput;
    }

    XorShiftRandom random(
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    CliDialogs dialogs;
    QtPlatform platform;
    if (!o.serialTable.empty()) platform.devices.SetTablePath(o.serialTable);
    platform.devices.onTableError = [](const std::string& e) {
        std::fprintf(stderr, "warning: %s\n", e.c_str());
    };
    auto host = MakeHost(platform.For(random, dialogs));
    host->log.onChange = [](int index, const std::string& line) {
        if (index >= 0) {
            std::fwrite(line.data(), 1, line.size(), stdout);
            std::fputc('\n', stdout);
            std::fflush(stdout);
        }
    };
    ConnectPorts(platform.ports, *host);
    Pump pump(*host, platform.ports);
    FormShow(*host, {});
    if (o.command == "ports") return ListPorts(*host, platform.devices);
    if (int rc = PrepareRun(*host, dialogs, o); rc != kExitOk) return rc;
    RecordsSession recordsSession;
    if (int rc = StartRecords(*host, recordOptions, recordsSession); rc != kExitOk) return rc;
    ContinueSerialNumbers(*host, recordOptions);

    FindUnits(*host, pump, o.waitMs);
    RunReport report;
    report.command = o.command;
    if (ConnectedCount(*host) == 0) {
        std::fprintf(stderr, "vexlon-cli: no programmer unit found\n");
        report.exitCode = kExitNoDevice;
    } else if (o.command == "offline") {
        RunOffline(*host, pump, o, report);
    } else {
        RunChannelCommand(*host, pump, dialogs, platform.devices, o, report);
    }
    report.onlineCounter = host->ch.OnlineCounter;
    report.totalOk = host->ch.TotalOk;
    report.totalNg = host->ch.TotalNg;
    FormClose(*host);
    report.exitCode = FinishRecords(recordOptions, recordsSession, report.exitCode);
    if (o.json) std::printf("%s\n", ToJson(report).c_str());
    return report.exitCode;
}

}  // namespace vexlon::cli
