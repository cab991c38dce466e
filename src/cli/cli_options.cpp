#include "cli/cli_options.h"

#include <cstdint>
#include <set>

#include "core/number.h"

namespace vexlon::cli {

namespace {

const std::set<std::string> kCommands = {"ports",
                                         "download",
                                         "auto",
                                         "blank-check",
                                         "erase",
                                         "program",
                                         "verify",
                                         "write-option-bytes",
                                         "read-option-bytes",
                                         "read-id",
                                         "read-memory",
                                         "read-address",
                                         "offline",
                                         "firmware-upgrade"};

// Settings options: each takes one value, checked when it is applied.
const std::set<std::string> kSettings = {"interface-level",
                                         "reset-mode",
                                         "run-after-programming",
                                         "supply-off-after-programming",
                                         "run-then-shut",
                                         "blank-error-exit",
                                         "encryption",
                                         "data-area",
                                         "watchdog",
                                         "option-bytes",
                                         "auto-detect",
                                         "insert-settle",
                                         "remove-settle",
                                         "power-up-settle",
                                         "power-down-settle",
                                         "run-time",
                                         "count-limit",
                                         "sn-start",
                                         "sn-increment",
                                         "sn-decimal",
                                         "sn-big-endian",
                                         "sn-advance"};

bool ReadInt(const std::string& text, int& out) {
    NumberResult n = ReadInteger(text);
    if (!n || *n.value < INT32_MIN || *n.value > INT32_MAX) return false;
    out = static_cast<int>(*n.value);
    return true;
}

// The window's read-address dialog cannot take an address that is not a number or a length
// outside its spin range; the command line refuses them before any unit is asked.
std::string CheckReadRange(const std::string& start, int length) {
    const NumberResult n = ReadInteger(start);
    if (!n) return NotAnIntegerMessage(start) + " (--start)";
    if (*n.value < 0 || *n.value > UINT32_MAX)
        return "--start must be an address from 0 to 0xFFFFFFFF, not '" + start + "'";
    if (length < 16 || length > 4096) return "--length must be a number from 16 to 4096";
    return {};
}

}  // namespace

ParseResult ParseCommandLine(const std::vector<std::string>& args) {
    ParseResult r;
    CliOptions& o = r.options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) {
                r.error = "option " + a + " needs a value";
                return false;
            }
            into = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--json") {
            o.json = true;
        } else if (a == "--project") {
            if (!value(o.project)) return r;
        } else if (a == "--chip") {
            if (!value(o.chip)) return r;
        } else if (a == "--file") {
            if (!value(o.file)) return r;
        } else if (a == "--bin-offset") {
            if (!value(v)) return r;
            o.binOffset = v;
        } else if (a == "--nvm") {
            if (!value(o.nvm)) return r;
        } else if (a == "--save-project") {
            if (!value(o.saveProject)) return r;
        } else if (a == "--serial-table") {
            if (!value(o.serialTable)) return r;
        } else if (a == "--out") {
            if (!value(o.out)) return r;
        } else if (a == "--firmware") {
            if (!value(o.firmware)) return r;
        } else if (a == "--start") {
            if (!value(v)) return r;
            o.start = v;
        } else if (a == "--length" || a == "--listen" || a == "--wait-ms") {
            int n = 0;
            if (!value(v)) return r;
            if (!ReadInt(v, n) || n < 0) {
                r.error = NotAnIntegerMessage(v) + " (" + a + ")";
                return r;
            }
            if (a == "--length")
                o.length = n;
            else if (a == "--listen")
                o.listenSeconds = n;
            else
                o.waitMs = n;
        } else if (a == "--wrp") {
            if (!value(v)) return r;
            const auto eq = v.find('=');
            int row = -1;
            if (eq == std::string::npos || !ReadInt(v.substr(0, eq), row) || row < 0 || row > 3) {
                r.error = "--wrp takes ROW=VALUE with ROW 0 to 3, not '" + v + "'";
                return r;
            }
            o.wrp.emplace_back(row, v.substr(eq + 1));
        } else if (a.rfind("--", 0) == 0 && kSettings.count(a.substr(2))) {
            if (!value(v)) return r;
            o.settings[a.substr(2)] = v;
        } else if (a.rfind("--", 0) == 0) {
            r.error = "unknown option " + a;
            return r;
        } else if (o.command.empty()) {
            if (!kCommands.count(a)) {
                r.error = "unknown command " + a;
                return r;
            }
            o.command = a;
        } else {
            r.error = "unexpected argument " + a;
            return r;
        }
    }
    if (o.help) return r;
    if (o.command.empty())
        r.error = "no command given (see --help)";
    else if (!o.project.empty() && (!o.chip.empty() || !o.file.empty()))
        r.error = "--project and --chip/--file exclude each other";
    else if (!o.project.empty() && !o.nvm.empty())
        r.error = "--project and --nvm exclude each other";
    else if (!o.file.empty() && o.chip.empty() && o.project.empty())
        r.error = "--file needs --chip";
    else if (!o.nvm.empty() && o.chip.empty())
        r.error = "--nvm needs --chip";
    else if (o.binOffset && o.file.empty())
        r.error = "--bin-offset needs --file";
    else if (!o.out.empty() && o.command != "read-memory")
        r.error = "--out goes with read-memory only";
    else if (o.command == "read-memory" && o.out.empty())
        r.error = "read-memory needs --out FILE";
    else if (o.command == "read-address" && (!o.start || !o.length))
        r.error = "read-address needs --start ADDR and --length N";
    else if (o.command == "read-address")
        r.error = CheckReadRange(*o.start, *o.length);
    return r;
}

std::string HelpText() {
    return R"(Usage: vexlon-cli [options] COMMAND

Drives the connected Vexlon200RNQ programmer units without a window, with the same core as
the window. Every command runs on every connected idle unit in parallel (the reads on
channel 1) and waits until every started unit has ended.

Commands:
  ports                 list the usable serial ports and their device names
  download              download image and settings into the units
  auto                  blank check, erase when needed, program, verify, option bytes
  blank-check | erase | program | verify
  write-option-bytes | read-option-bytes | read-id
  read-memory --out FILE          read the chip on channel 1 into FILE (.bin, .hex, .s19)
  read-address --start ADDR --length N
  offline [--listen SECONDS]      start off-line programming, count run reports (default 10 s)
  firmware-upgrade [--firmware FILE]   upgrade the units (default VexlonRNQ.FWR)

Job:
  --project FILE        a project file, or
  --chip NAME --file PATH [--bin-offset ADDR] [--nvm PATH]
  --save-project FILE   write the job as a project file, as the window would

Settings (on|off unless said otherwise):
  --interface-level 3.3|5.0     --reset-mode low|high-z|release
  --run-after-programming       --supply-off-after-programming    --run-then-shut
  --blank-error-exit            --encryption       --data-area     --watchdog
  --option-bytes                --auto-detect
  --insert-settle MS  --remove-settle MS  --power-up-settle MS  --power-down-settle MS
  --run-time MS       --count-limit N (0: no limit)
  --sn-start N  --sn-increment N  --sn-decimal  --sn-big-endian  --sn-advance
  --wrp ROW=VALUE     option-byte write protection byte ROW (0..3)
Numbers are decimal, or hexadecimal with 0x or $.

Devices:
  --serial-table FILE   serial device table (<device name>=<port path> lines); also the
                        environment variable VEXLON_SERIAL_TABLE
  --wait-ms MS          time to wait for the units to identify (default 3000)

Output:
  the information log on standard output as it is written; message boxes on standard error;
  --json adds one JSON object at the end with every channel's result and time, the run's
  wall time (runSeconds: from the start of the command to the end of its last channel) and
  the totals.

Exit codes:
  0  every started channel succeeded
  1  at least one channel failed (named in the output)
  2  bad usage or bad input (unreadable or malformed file, unknown part, not a number, an
     output file that cannot be written, a --serial-table that cannot be read)
  3  no programmer unit found
  4  a gate refused the command (no part chosen, no image loaded)
)";
}

}  // namespace vexlon::cli
