/*
 * Turns the argument list of a run into a CliOptions value, and writes the help and version texts.
 * ParseCommandLine registers every option from RunOptionList with a QCommandLineParser and parses
 * the arguments as Latin-1. It then copies the values with TakeValues, refuses a setting whose
 * value is a command word, and takes the command word and any release target from the positional
 * arguments. CheckCombination runs last. The first failure puts its reason in ParseResult::error
 * and stops the rest. The same option list answers RunOptionArity, and the settings table adds the
 * setting options and lays out their part of the help text.
 */
#include "cli/cli_options.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "channel/channel_hold.h"
#include "core/number.h"
#include "host/channel_state.h"
#include "host/command_table.h"
#include "host/settings_table.h"
#include "job/image_buffers.h"

namespace vexlon::cli {

namespace {

// The tool's own words beside the commands of the table.
const std::set<std::string> kToolWords = {"parts", "ports", "release"};

// A word is a command when it is one of the tool's own words or the command table finds it. This
// test accepts the positional command and also catches a command word that was taken as a
// setting's value.
bool IsCommandWord(const std::string& word) {
    return kToolWords.count(word) || FindCommand(word);
}

// One of the words a setting's option takes ("release" of --reset-mode).
bool IsValueWord(const SettingRow& row, const std::string& word) {
    // The row's values text is split at each '|', and the word must match one piece exactly,
    // including case.
    const QStringList words = QString(row.values).split('|');
    return words.contains(QString::fromStdString(word));
}

// Options that take a text value, and where it goes.
struct TextOption {
    const char* name;
    // A pointer to the CliOptions member that receives the value, so one loop in TakeValues fills
    // every text option.
    std::string CliOptions::*field;
};
// RunOptionList also registers each name here with the parser as taking a value.
const TextOption kTextOptions[] = {
    {"project", &CliOptions::project},
    {"chip", &CliOptions::chip},
    {"file", &CliOptions::file},
    {"nvm", &CliOptions::nvm},
    {"save-project", &CliOptions::saveProject},
    {"serial-table", &CliOptions::serialTable},
    {"out", &CliOptions::out},
    {"firmware", &CliOptions::firmware},
    {"log-dir", &CliOptions::logDir},
};

// Options that take a count or a time, not negative.
struct CountOption {
    const char* name;
    // A pointer to the int member that receives the count; members not given keep their CliOptions
    // defaults.
    int CliOptions::*field;
};
// Each value must read as an int of zero or more; ReadCount refuses the rest and names the option.
const CountOption kCountOptions[] = {
    {"listen", &CliOptions::listenSeconds},
    {"wait-ms", &CliOptions::waitMs},
    {"wait-units", &CliOptions::waitUnitsSeconds},
};

// Arguments go through the parser as Latin-1, byte for byte: a path or a name that is not valid
// text in the locale's encoding reaches the file system exactly as it was typed.
QString FromBytes(const std::string& s) {
    // Latin-1 maps each byte to one character, so ToBytes of a string built here gives back the
    // same bytes, including those above 0x7F.
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}
std::string ToBytes(const QString& s) {
    return s.toLatin1().toStdString();
}

// Fails when ReadInteger fails or the value does not fit a 32-bit int: 2147483648 is refused
// instead of being narrowed.
bool ReadInt(const std::string& text, int& out) {
    NumberResult n = ReadInteger(text);
    if (!n || *n.value < INT32_MIN || *n.value > INT32_MAX) return false;
    out = static_cast<int>(*n.value);
    return true;
}

bool ReadCount(const std::string& text, const std::string& option, int& out, std::string& error) {
    // Negative numbers are refused with the same message as text that is not a number, followed by
    // the option's name, as in "(--wait-ms)".
    if (ReadInt(text, out) && out >= 0) return true;
    error = NotAnIntegerMessage(text) + " (--" + option + ")";
    return false;
}

// The window's read-address dialog cannot take an address that is not a 32-bit number or a
// length outside its spin range; the command line refuses them as it does, before any unit is
// asked.
std::string CheckReadRange(const std::string& start, int length) {
    // The start must fit an unsigned 32-bit address: 4294967295 passes, while 4294967296 and
    // negative values are refused.
    const NumberResult n = ReadInteger(start);
    if (!n || *n.value < 0 || *n.value > UINT32_MAX)
        return NotAnIntegerMessage(start) + " (--start)";
    // Both bounds are inclusive: 16 and 4096 pass, 15 and 4097 fail. The length has already passed
    // ReadCount.
    if (length < 16 || length > 4096) return "--length must be a number from 16 to 4096";
    return {};
}

// Every option of a run by its long name, and whether it takes a value.
std::vector<std::pair<std::string, bool>> RunOptionList() {
    // This order is the order in which options are registered with the parser. Only help, version,
    // json and the three record switches below take no value.
    std::vector<std::pair<std::string, bool>> list = {
        {"help", false}, {"version", false}, {"json", false}};
    for (const TextOption& t : kTextOptions)
        list.emplace_back(t.name, true);
    for (const CountOption& c : kCountOptions)
        list.emplace_back(c.name, true);
    // These four take a value but have no table; TakeValues reads each one by name.
    for (const char* name : {"bin-offset", "start", "length", "wrp"})
        list.emplace_back(name, true);
    // Settings options: each takes one value, checked when it is applied.
    for (const SettingRow& row : SettingsTable())
        if (*row.option) list.emplace_back(row.option, true);
    for (const char* name : {"records-file", "records-url", "records-group", "station",
                             "serial-space", "hold-after", "expect-units"})
        list.emplace_back(name, true);
    // Plain switches: given or not, never with a value.
    for (const char* name : {"records-required", "no-records", "allow-outside"})
        list.emplace_back(name, false);
    return list;
}

// Registers every entry of RunOptionList. Only help also gets the short name -h, which is why
// RunOptionArity answers "h" on its own.
void AddOptions(QCommandLineParser& parser) {
    const QString value = QStringLiteral("VALUE");
    for (const auto& [name, takesValue] : RunOptionList()) {
        const QStringList names =
            name == "help" ? QStringList{"h", "help"} : QStringList{QString::fromStdString(name)};
        // A value option gets the placeholder VALUE and no description, since HelpText writes the
        // whole help itself.
        parser.addOption(takesValue ? QCommandLineOption(names, {}, value)
                                    : QCommandLineOption(names));
    }
}

// Takes the values over from a parser that has read the command line; false with the reason in
// error when one of them is unusable.
bool TakeValues(const QCommandLineParser& p, CliOptions& o, std::string& error) {
    // A switch is true only when it appears on the command line.
    o.help = p.isSet("help");
    o.version = p.isSet("version");
    o.json = p.isSet("json");
    for (const TextOption& t : kTextOptions)
        if (p.isSet(t.name)) o.*t.field = ToBytes(p.value(t.name));
    for (const CountOption& c : kCountOptions)
        if (p.isSet(c.name) && !ReadCount(ToBytes(p.value(c.name)), c.name, o.*c.field, error))
            return false;
    if (p.isSet("bin-offset")) o.binOffset = ToBytes(p.value("bin-offset"));
    o.allowOutside = p.isSet("allow-outside");
    if (p.isSet("start")) o.start = ToBytes(p.value("start"));
    // The length is stored only when given, so the optional lets read-address tell "not given"
    // from a given number.
    if (p.isSet("length")) {
        int n = 0;
        if (!ReadCount(ToBytes(p.value("length")), "length", n, error)) return false;
        o.length = n;
    }
    // --wrp may be repeated. Each use adds one pair in the order given, and the text after '=' is
    // kept unchecked: "2=0xFF" gives row 2 and "0xFF", while "4=1" or "2" without '=' is refused.
    for (const QString& w : p.values("wrp")) {
        const std::string v = ToBytes(w);
        const auto eq = v.find('=');
        int row = -1;
        if (eq == std::string::npos || !ReadInt(v.substr(0, eq), row) || row < 0 || row > 3) {
            error = "--wrp takes ROW=VALUE with ROW 0 to 3, not '" + v + "'";
            return false;
        }
        o.wrp.emplace_back(row, v.substr(eq + 1));
    }
    // Only the settings options given on the line enter the map, keyed by option name without
    // dashes. Their values are checked when ApplySettings applies them, not here.
    for (const SettingRow& row : SettingsTable())
        if (*row.option && p.isSet(row.option))
            o.settings[row.option] = ToBytes(p.value(row.option));
    RecordOptions& r = o.records;
    // value() gives an empty string for an option that is not given, so each of these fields is
    // empty unless its option was typed.
    r.file = ToBytes(p.value("records-file"));
    r.url = ToBytes(p.value("records-url"));
    r.station = ToBytes(p.value("station"));
    r.group = ToBytes(p.value("records-group"));
    r.serialSpace = ToBytes(p.value("serial-space"));
    r.required = p.isSet("records-required");
    // Records stay on unless --no-records is given.
    r.on = !p.isSet("no-records");
    if (p.isSet("hold-after")) {
        const std::string v = ToBytes(p.value("hold-after"));
        // The bounds are kHoldAfterMin and kHoldAfterMax, both inclusive. When the option is not
        // given, holdAfter stays 0, which CheckCombination and the field's meaning treat as never
        // holding.
        if (!ReadInt(v, o.holdAfter) || o.holdAfter < kHoldAfterMin ||
            o.holdAfter > kHoldAfterMax) {
            error = "--hold-after takes a number from 2 to 20, not '" + v + "'";
            return false;
        }
    }
    if (p.isSet("expect-units")) {
        const std::string v = ToBytes(p.value("expect-units"));
        // The count must lie from 1 to kMaxChannels, both inclusive. 0 stays the "any number of
        // units" default only when the option is not given.
        if (!ReadInt(v, o.expectUnits) || o.expectUnits < 1 || o.expectUnits > kMaxChannels) {
            error = "--expect-units takes a number from 1 to 8, not '" + v + "'";
            return false;
        }
    }
    return true;
}

// What follows the release command: a channel number, or a socket as the records name it. A
// number is always a channel; sockets are adapters' serial numbers, paths and port names.
bool TakeReleaseChannel(const std::string& a, CliOptions& o, std::string& error) {
    // Only a string made entirely of digits counts as a number, so "03" is a number and "-1" is
    // not.
    const bool number =
        !a.empty() && std::all_of(a.begin(), a.end(), [](char c) { return c >= '0' && c <= '9'; });
    // Any other non-empty text without blanks is taken as a socket exactly as typed. Digit
    // strings, empty text and text with blanks go on to the channel check, where "0" fails because
    // it is below 1.
    if (!number && !a.empty() && a.find_first_of(" \t\r\n") == std::string::npos) {
        o.releaseSocket = a;
        return true;
    }
    if (!ReadInt(a, o.release) || o.release < 1 || o.release > kMaxChannels) {
        // ReadInt may already have stored an out-of-range value. Resetting it keeps 0 meaning that
        // no channel was chosen.
        o.release = 0;
        error = "release takes a channel number from 1 to 8 or a socket, not '" + a + "'";
        return false;
    }
    return true;
}

// The parser collects positional arguments from anywhere on the line. The first must be a command
// word, and only release takes one more: "release 3" sets channel 3, "release 3 4" fails with
// unexpected argument 4, and "program x" fails the same way.
bool TakeCommand(const QStringList& positional, CliOptions& o, std::string& error) {
    for (const QString& argument : positional) {
        const std::string a = ToBytes(argument);
        // This runs before the "already have a command" check, so the word after release becomes
        // its target instead of an unexpected argument.
        if (o.command == "release" && o.release == 0 && o.releaseSocket.empty()) {
            if (!TakeReleaseChannel(a, o, error)) return false;
            continue;
        }
        if (!o.command.empty()) {
            error = "unexpected argument " + a;
            return false;
        }
        if (!IsCommandWord(a)) {
            error = "unknown command " + a;
            return false;
        }
        o.command = a;
    }
    return true;
}

// Options that exclude or need each other, and the values a command needs.
std::string CheckCombination(const CliOptions& o) {
    // Without a command the job can still be written as a project; no unit is looked for.
    if (o.command.empty() && o.saveProject.empty()) return "no command given (see --help)";
    // The checks run in order and only the first failure is reported: --project with --chip and
    // --nvm reports just the --project/--chip clash.
    if (!o.project.empty() && (!o.chip.empty() || !o.file.empty()))
        return "--project and --chip/--file exclude each other";
    if (!o.project.empty() && !o.nvm.empty()) return "--project and --nvm exclude each other";
    if (!o.file.empty() && o.chip.empty() && o.project.empty()) return "--file needs --chip";
    if (!o.nvm.empty() && o.chip.empty()) return "--nvm needs --chip";
    // binOffset is an optional, so any --bin-offset counts, even one with an empty value.
    if (o.binOffset && o.file.empty()) return "--bin-offset needs --file";
    if (o.allowOutside && o.file.empty()) return "--allow-outside needs --file";
    // --out and read-memory need each other; the extension is checked afterwards through
    // ObjectFileKindOf, which --file uses too.
    if (!o.out.empty() && o.command != "read-memory") return "--out goes with read-memory only";
    if (o.command == "read-memory" && o.out.empty()) return "read-memory needs --out FILE";
    if (!o.out.empty() && ObjectFileKindOf(o.out) == ObjectFileKind::Unknown)
        return "--out takes a file ending in .hex, .s1 and a digit (.s19) or .bin, the files "
               "--file reads, not \"" +
               o.out + "\"";
    if (o.command == "read-address" && (!o.start || !o.length))
        return "read-address needs --start ADDR and --length N";
    if (o.command == "read-address") return CheckReadRange(*o.start, *o.length);
    if (o.command == "release" && o.release == 0 && o.releaseSocket.empty())
        return "release needs a channel number (1 to 8) or a socket";
    // holdAfter is 0 only when --hold-after was not given.
    if (o.holdAfter != 0 && !o.records.on)
        return "--hold-after decides from the records journal: it cannot go with --no-records";
    if (o.command == "release" && !o.records.on)
        return "release writes to the records journal: it cannot go with --no-records";
    // No command, parts, ports and release look for no units, so --expect-units is refused with
    // them.
    if (o.expectUnits != 0 && (o.command.empty() || o.command == "parts" || o.command == "ports" ||
                               o.command == "release"))
        return "--expect-units goes with a command that looks for units";
    return {};
}

// The settings options as the table places them in the help, one line after another.
std::string SettingsHelp() {
    // Rows whose helpLine is 0 or less stay out of the help. The rest are sorted by line and then
    // column, so rows that share a help line sit next to each other.
    std::vector<const SettingRow*> shown;
    for (const SettingRow& row : SettingsTable())
        if (row.helpLine > 0) shown.push_back(&row);
    std::sort(shown.begin(), shown.end(), [](const SettingRow* a, const SettingRow* b) {
        return std::pair(a->helpLine, a->helpColumn) < std::pair(b->helpLine, b->helpColumn);
    });
    std::string text;
    std::string line;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const SettingRow& row = *shown[i];
        const auto column = static_cast<std::size_t>(row.helpColumn);
        // Pads with spaces up to the row's column; a line already at or past the column gets one
        // space. Example: a line of 12 characters and a column of 26 gets 14 spaces, a column of
        // 10 gets 1, and an empty line at column 0 still gets 1.
        line.append(line.size() < column ? column - line.size() : 1, ' ');
        line += std::string("--") + row.option;
        // A row with an empty values text shows the option alone.
        if (*row.values) line += std::string(" ") + row.values;
        // The line is written out when the next row belongs to another help line or this row is
        // the last one.
        if (i + 1 == shown.size() || shown[i + 1]->helpLine != row.helpLine) {
            text += line + "\n";
            line.clear();
        }
    }
    return text;
}

// The range of every setting that takes a number, as its field holds it.
std::string SettingRanges() {
    // Only spin settings that have an option are listed. The header "  ranges:" is 9 characters
    // wide, so continuation lines are indented by 9 spaces to line up under it.
    std::string text = "  ranges:";
    std::size_t width = text.size();
    for (const SettingRow& row : SettingsTable()) {
        if (!*row.option || row.kind() != SettingKind::Spin) continue;
        const std::string item = std::string(" --") + row.option + " " + std::to_string(row.min) +
                                 " to " + std::to_string(row.max) + ",";
        // An item moves to a new line when it would take the line past 92 characters: at width 85,
        // an item of 10 characters wraps.
        if (width + item.size() > 92) {
            text += "\n         ";
            width = 9;
        }
        text += item;
        width += item.size();
    }
    // The comma after the last item becomes the line end.
    text.back() = '\n';
    return text;
}

}  // namespace

std::string VersionText() {
    return std::string("vexlon-cli ") + VEXLON_VERSION + "\n";
}

OptionArity RunOptionArity(const std::string& name) {
    // "h" is not in RunOptionList because only help has a short name, and it is a switch.
    if (name == "h") return OptionArity::Switch;
    // This answers from the same list the parser is built from, so it agrees with what
    // ParseCommandLine accepts.
    for (const auto& [known, takesValue] : RunOptionList())
        if (known == name) return takesValue ? OptionArity::Value : OptionArity::Switch;
    return OptionArity::Unknown;
}

ParseResult ParseCommandLine(const std::vector<std::string>& args) {
    ParseResult r;
    QCommandLineParser parser;
    AddOptions(parser);
    // The parser treats the first element as the program name, so a fixed name is put in front of
    // the real arguments.
    QStringList arguments{QStringLiteral("vexlon-cli")};
    for (const std::string& a : args)
        arguments << FromBytes(a);
    // Unknown options and a value option given without its value fail here with the parser's
    // message, before any value is taken.
    if (!parser.parse(arguments)) {
        r.error = ToBytes(parser.errorText());
        return r;
    }
    if (!TakeValues(parser, r.options, r.error)) return r;
    // A count or --wrp that cannot be used still fails before this. After it, --help and --version
    // skip the command and every combination check.
    if (r.options.help || r.options.version) return r;
    // A command word given as a setting's value, which it is not one of, means the value is
    // missing ("--data-area auto"): the command must not quietly become the setting's value.
    for (const auto& [option, value] : r.options.settings) {
        // A word that is both a command and one of the setting's own words passes, such as release
        // for --reset-mode.
        if (IsCommandWord(value) && !IsValueWord(*FindSettingByOption(option), value)) {
            r.error = "--" + option + " needs a value of its own, not the command word " + value;
            return r;
        }
    }
    if (!TakeCommand(parser.positionalArguments(), r.options, r.error)) return r;
    // An empty result from CheckCombination leaves error empty, which marks the command line as
    // usable.
    r.error = CheckCombination(r.options);
    return r;
}

std::string HelpText() {
    // The settings lines are built from the table at each call through SettingsHelp and
    // SettingRanges, so rows added to the table appear in the help without editing this text.
    return R"(Usage: vexlon-cli [options] COMMAND
       vexlon-cli JOB --save-project FILE

Drives the connected Vexlon200RNQ programmer units without a window, with the same core as
the window. Every command runs on every connected idle unit in parallel (the reads on
channel 1) and waits until every started unit has ended.
Options go before or after the command word, as --name VALUE or --name=VALUE.

Commands:
  ports                 list the usable serial ports and their device names
  parts                 list the part catalogue: name, vendor group, main flash, data area
  download              download image and settings into the units
  auto                  blank check, erase when needed, program, verify, option bytes
  blank-check | erase | program | verify
  write-option-bytes | read-option-bytes | read-id
  read-memory --out FILE          read the chip on channel 1 into FILE (.hex, .s19 or
                                  another .s1 and a digit, .bin: what --file reads)
  read-address --start ADDR --length N
  offline [--listen SECONDS]      start off-line programming, count run reports (default 10 s)
  firmware-upgrade [--firmware FILE]   upgrade the units (default VexlonRNQ.FWR)
  release N | SOCKET    release held channel N (1..8), or a held socket as the records
                        name it: writes a release to the records journal, so the next run
                        with --hold-after runs it again; exit 4 when this station does
                        not hold it

Job:
  --project FILE        a project file, or
  --chip NAME --file PATH [--bin-offset ADDR] [--allow-outside] [--nvm PATH]
      --file PATH       an object file (.hex, .s19, .bin); only its bytes inside the part's
                        main flash reach the chips. A file with no byte inside, a file with
                        some bytes outside (unless --allow-outside) and a HEX or S-record
                        file that does not end in its end record are refused (exit 2)
      --bin-offset ADDR the target address of a binary file's first byte (default: the
                        part's first flash address), rounded down to a multiple of 16 (a
                        line says so when it was not); it must lie in the part's main flash
      --allow-outside   load a file some of whose bytes lie outside the part's main flash,
                        without those bytes (a line counts them)
      --nvm PATH        a data file for the part's data area; refused when it is larger
  --save-project FILE   write the job as a project file, as the window would; without a
                        COMMAND the job is only saved and no unit is looked for
  A part name may be typed in any case; an unknown one is answered with the closest names.

Settings (on|off unless said otherwise):
)" + SettingsHelp() +
           R"(      written in the form the window's fields hold: the start number (0 to 0xFFFFFFFF) as
      the decimal display asks, the increment (0 to 9999) as 0x%02x up to 0xFF
)" + SettingRanges() +
           R"(  --wrp ROW=VALUE     option-byte write protection byte ROW (0..3), through the option-byte
                      editor; for the parts the window offers it for (CPT) only
Numbers are decimal, or hexadecimal with 0x or $.

Devices:
  --serial-table FILE   serial device table (<device name>=<port path> lines); also the
                        environment variable VEXLON_SERIAL_TABLE (either one that cannot be
                        read: exit 2)
  --wait-ms MS          time to wait for the units to identify (default 3000)
  --wait-units SECONDS  while another program (a window, another vexlon-cli) has the units
                        of this device list or table, wait up to SECONDS for them; without
                        it the run is refused at once with exit code 3, naming that
                        program's PID, command and start time
  --expect-units N      the number of units that must answer (1..8): with fewer, nothing
                        is run, the ports that did not answer are named, and the exit code
                        is 3. Without it a run goes on with the units that answered, and an
                        information line names the ports that did not
  --hold-after N        hold a channel after N failed parts in a row (2..20), as the
                        records journal of this station tells them (so across runs): a
                        failed, timed-out or hung-up auto, erase, program, verify or
                        write-option-bytes counts, a good one starts the count again, an
                        interruption does not count; a held channel is passed over by
                        every command but download ("held" in the output and the JSON)
                        until `release N`
  Ports the user may not open (on Linux: not in the dialout group) are named in the log.

Output:
  the information log on standard output as it is written; message boxes on standard error;
  --json adds one JSON object at the end with every channel's result (ok, failed,
  interrupted, or held: passed over by --hold-after; "held": true also marks the failure that
  held its channel) and time, the run's wall time (runSeconds: from the start of the command to
  the end of its last channel), the totals, the reason a run stopped early (error), the units
  that answered and the ports that did not (unitsFound, unansweredPorts), the conditions of
  the exit codes below (failed, held, recordsNotKept, reportNotWritten), and with
  --records-url whether another station had already downloaded a serial-number start value
  of the job that this run downloaded (duplicateSerials).
  A command line that cannot be used is told on standard error and exits 2 touching nothing
  (no log, no JSON); parts, ports, release, records, yield, --help and --version write no
  run log. Every other exit writes the run log, as the window does when it closes: in the
  folder RNQxLogS of the start folder (the working folder), or as the log settings
  (VarIruD.cfg) there say.
  --log-dir DIR         put the system-named run logs and the result logs in DIR instead
                        (made when it does not exist)

  --version             print the program's version and end
  --help                print this text and end

Exit codes:
  0  every started channel succeeded; without a command: the project was saved
  1  at least one channel failed (named in the output), or with --records-url a serial
     number had already been programmed by another station
  2  bad usage or bad input (unreadable or malformed file, unknown part, not a number, an
     output file that cannot be written or whose extension --file would not read, a
     --serial-table or VEXLON_SERIAL_TABLE that cannot be read, a setting the window's
     field cannot hold or given no value, a project whose settings that reach the units
     cannot all be restored)
  3  no programmer unit found, or fewer than --expect-units answered, or another program
     has the units (see --wait-units)
  4  a gate refused the command (no part chosen, no image loaded)
  5  --records-required and a production record could not be kept
  6  no started channel failed, but at least one channel is held and was passed over
     (--hold-after)
  7  the run ended, but its output could not all be written to standard output (a pipe
     closed by its reader, a full disk)
  129, 130, 143  interrupted by SIGHUP (the terminal went away), SIGINT or SIGTERM: the
     running channels are marked interrupted and recorded, the ports are closed after
     writing out what is queued for them, and the run log is written. A firmware upgrade
     that has begun is finished first (a unit cut off midway may not start again); a
     second signal stops it at once and names the units that may need it again
  When several apply, the first of 129/130/143, 2, 4, 3, 5, 1, 6, 7, 0 is the exit code;
  the JSON carries the others: failed, recordsNotKept, held, duplicateSerials,
  reportNotWritten. A closed standard output never ends a run.
)";
}

}  // namespace vexlon::cli
