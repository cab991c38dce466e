// vexlon-sim: programmer units on pseudo-terminals (on Windows, on virtual COM-port pairs), for
// training, demonstrations and tests.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "firmware_writer.h"
#include "server.h"
#include "sim_options.h"
#include "stop_signal.h"
#include "table_file.h"
#include "unit_factory.h"
#ifdef _WIN32
#include "com_port.h"
#else
#include "pseudo_terminal.h"
#endif

using namespace vexlon::sim;

namespace {

// The port unit number (1-based) is served on.
std::unique_ptr<UnitPort> MakePort(const SimOptions& options, int number) {
#ifdef _WIN32
    // number counts from 1 and comPairs from 0, so unit 1 takes comPairs[0]. ComPort takes the end
    // it serves first and the host's end second.
    const ComPair& pair = options.comPairs[static_cast<std::size_t>(number - 1)];
    return std::make_unique<ComPort>(pair.simEnd, pair.hostEnd);
#else
    (void)options;
    (void)number;
    // Each unit gets a fresh pseudo-terminal, whose path is known only once Open has run.
    return std::make_unique<PseudoTerminal>();
#endif
}

void SayWhereServed(int number, const UnitPort& port, const std::string& device) {
    // A pseudo-terminal's two names are the same path, so one name is printed. A COM pair prints
    // the served end and the host's end.
    if (port.ServedName() == port.HostName())
        std::printf("vexlon-sim: unit %d on %s (%s)\n", number, port.HostName().c_str(),
                    device.c_str());
    else
        std::printf("vexlon-sim: unit %d on %s, the host's end %s (%s)\n", number,
                    port.ServedName().c_str(), port.HostName().c_str(), device.c_str());
}

int Fail(const std::string& message, int code) {
    std::fprintf(stderr, "vexlon-sim: %s\n", message.c_str());
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    SimOptions options;
    // Model-fault checks run only on options that parsed. Either error exits with code 2 before
    // help, the firmware file or any unit is dealt with.
    std::string error = ParseSimOptions(argc, argv, options);
    if (error.empty()) error = CheckModelFaults(options);
    if (!error.empty()) return Fail(error + " (see --help)", 2);
    if (options.help) {
        std::fputs(HelpText().c_str(), stdout);
        return 0;
    }
    // --write-firmware serves no unit: the file is written and the program exits, ignoring the
    // serving options.
    if (!options.firmwarePath.empty()) {
        if (!WriteSimFirmware(options.firmwarePath, error)) return Fail(error, 1);
        std::printf("vexlon-sim: firmware file %s\n", options.firmwarePath.c_str());
        return 0;
    }
    // Logs are started afresh, so that they tell this run alone.
    for (const auto& [path, what] :
         {std::pair{options.eventLogPath, "cannot write the event log "},
          std::pair{options.configLogPath, "cannot write the configuration log "}}) {
        // fopen with "w" creates each log or empties it. A path that cannot be opened stops the
        // run before any port is opened.
        if (path.empty()) continue;
        std::FILE* log = std::fopen(path.c_str(), "w");
        if (!log) return Fail(what + path, 1);
        std::fclose(log);
    }
    StopWatch stop{};
    if (!InstallStopSignals(stop)) return Fail("cannot watch for stop signals", 1);

    std::vector<std::unique_ptr<ServedUnit>> units;
    std::vector<vexlon::SerialDevice> devices;
    // Units are opened in number order. A failure returns at once, and the units already made are
    // destroyed as the vector goes out of scope.
    for (int n = 1; n <= options.units; ++n) {
        auto unit = std::make_unique<ServedUnit>(n, MakePort(options, n), MakeUnit(n, options),
                                                 HangupFaultsOf(options, n), options.pace,
                                                 options.latencyMs);
        if (!unit->Open(error)) return Fail("unit " + std::to_string(n) + ": " + error, 1);
        // Unit 1 becomes VCP0, and each line names the end of the port that the host opens, not
        // the end the server holds.
        devices.push_back({"\\Device\\VCP" + std::to_string(n - 1), unit->Port().HostName()});
        SayWhereServed(n, unit->Port(), devices.back().deviceName);
        units.push_back(std::move(unit));
    }
    if (options.latencyMs > 0)
        std::printf(
            "vexlon-sim: replies go to the host in 62-byte packets, with a %u-ms "
            "latency timer\n",
            options.latencyMs);
    // The table is written only after every unit's port has opened, so each line names a port that
    // is being served.
    TableFile table;
    if (!table.Write(options.tablePath, devices, error)) return Fail(error, 1);
    std::printf("vexlon-sim: serial device table %s\n", table.Path().c_str());
    std::printf("vexlon-sim: start the host with VEXLON_SERIAL_TABLE=%s; stop with Ctrl+C\n",
                table.Path().c_str());
    std::fflush(stdout);

    // The table is removed whatever Serve returns. The exit code is 1 only when Serve reports
    // failure.
    const bool served = Serve(units, stop);
    table.Remove();
    for (const auto& unit : units)
        std::printf("vexlon-sim: unit %d carried %llu bytes from the host and %llu to it\n",
                    unit->Number(), static_cast<unsigned long long>(unit->BytesFromHost()),
                    static_cast<unsigned long long>(unit->BytesToHost()));
    std::printf("vexlon-sim: stopped\n");
    return served ? 0 : 1;
}
