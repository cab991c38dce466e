/*
 * Parses vexlon-sim's command line into SimOptions. ReadOption takes one argument at a time and
 * moves the index past a value given as the next argument. Once all arguments are read, the unit
 * count is settled against any COM-port pairs, and each fault's unit is checked against that
 * count. Fault texts are split and checked here but kept as strings; HangupFaultsOf later turns
 * one unit's hang-up faults into numbers with the same readers that checked them.
 */
#include "sim_options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "usb_adapter.h"

namespace vexlon::sim {

namespace {

// Units are numbered 1 to kMaxUnits, and the error texts below repeat this bound as a literal 8.
constexpr int kMaxUnits = 8;

// Accepts only text that is wholly a number of type T, so "12x", an empty string and a value
// outside T's range all fail.
template <typename T>
bool ReadNumber(std::string_view text, T& value) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc{} && p == end;
}

// Whole or fractional seconds, e.g. 2 or 0.5, as milliseconds.
bool ReadSeconds(const std::string& text, std::uint64_t& ms) {
    // Only digits and dots pass, so signs, exponents, spaces, "inf" and "nan" are refused before
    // strtod sees them; "1.2.3" still reaches strtod and fails on the ".3" left over.
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return false;
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    // The cap of 1e6 seconds keeps seconds * 1000 well inside uint64 range; 0.5 gives 500 ms and
    // 0.0004 rounds to 0.
    if (*end != '\0' || !std::isfinite(seconds) || seconds > 1e6) return false;
    ms = static_cast<std::uint64_t>(std::llround(seconds * 1000.0));
    return true;
}

bool ReadChipState(std::string_view text, ChipState& state) {
    const struct {
        std::string_view name;
        ChipState state;
    } names[] = {{"blank", ChipState::Blank},
                 {"programmed", ChipState::Programmed},
                 {"read-protected", ChipState::ReadProtected},
                 {"write-protected", ChipState::WriteProtected}};
    for (const auto& n : names)
        if (n.name == text) {
            state = n.state;
            return true;
        }
    return false;
}

std::string ReadFault(const std::string& text, FaultOption& fault) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) return "--fault wants UNIT:KIND[:ARG], got '" + text + "'";
    if (!ReadNumber(std::string_view(text).substr(0, colon), fault.unit) || fault.unit < 1 ||
        fault.unit > kMaxUnits)
        return "--fault: unit must be 1 to 8 in '" + text + "'";
    std::string rest = text.substr(colon + 1);
    // The @WHERE part is cut at the last '@' before KIND and ARG are split, so
    // "3:status:0x15@blank-check" gives kind status, arg 0x15 and where blank-check.
    if (const std::size_t at = rest.rfind('@'); at != std::string::npos) {
        fault.where = rest.substr(at + 1);
        rest.erase(at);
    }
    // Only the first ':' after the unit separates KIND from ARG, and any further colons stay in
    // ARG.
    const std::size_t second = rest.find(':');
    fault.kind = rest.substr(0, second);
    fault.arg = second == std::string::npos ? "" : rest.substr(second + 1);
    if (fault.kind.empty()) return "--fault: no kind in '" + text + "'";
    if (IsHangupFault(fault.kind) && !fault.where.empty())
        return "--fault: " + fault.kind + " takes no @WHERE";
    // Only the two hang-up kinds have their argument checked here; other kinds are taken as they
    // stand.
    if (fault.kind == "hangup-after") {
        std::uint64_t ms = 0;
        if (!ReadSeconds(fault.arg, ms)) return "--fault: hangup-after wants SECONDS";
    } else if (fault.kind == "hangup-at-step") {
        unsigned step = 0;
        if (!ReadNumber(fault.arg, step) || step < 1)
            return "--fault: hangup-at-step wants a step number of 1 or more";
    }
    return {};
}

// A COM port's name as Windows and a virtual-port driver make them: COM10, CNCA0.
bool IsPortName(const std::string& name) {
    // Allows only letters, digits, '_' and '-', up to 32 characters, so no path separators or
    // colons get into a port name.
    if (name.empty() || name.size() > 32) return false;
    for (const char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
    return true;
}

// Compares ignoring ASCII case, so COM10 and com10 count as one name.
bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

std::string ReadComPair(const std::string& text, std::vector<ComPair>& pairs) {
    const std::size_t colon = text.find(':');
    ComPair pair;
    if (colon != std::string::npos) {
        pair.hostEnd = text.substr(0, colon);
        pair.simEnd = text.substr(colon + 1);
    }
    if (!IsPortName(pair.hostEnd) || !IsPortName(pair.simEnd))
        return "--com-pair wants HOSTEND:SIMEND, two port names such as COM10:COM11, got '" + text +
               "'";
    // The limit is checked before the duplicate checks, so a ninth pair is refused with this text
    // even if it also repeats a name.
    if (pairs.size() == static_cast<std::size_t>(kMaxUnits))
        return "--com-pair: at most 8 pairs, one per unit";
    // Each name of the new pair is compared with both ends of every pair already taken, so
    // COM10:COM11 followed by com11:COM12 is refused.
    for (const ComPair& p : pairs)
        for (const std::string* name : {&pair.hostEnd, &pair.simEnd})
            if (SameName(*name, p.hostEnd) || SameName(*name, p.simEnd))
                return "--com-pair: " + *name + " is named twice";
    if (SameName(pair.hostEnd, pair.simEnd))
        return "--com-pair: the host's end and the simulator's end are one port in '" + text + "'";
    pairs.push_back(pair);
    return {};
}

// The number of units follows the pairs; on Windows there is nothing else to serve them on.
std::string SettleUnitsOnPairs(SimOptions& o) {
#ifdef _WIN32
    // With no pairs on Windows, only a --help run or a --write-firmware run may go on, since
    // neither serves a unit.
    if (o.comPairs.empty()) {
        if (o.help || !o.firmwarePath.empty()) return {};
        return "on Windows each unit is served on a virtual COM-port pair: name them with "
               "--com-pair HOSTEND:SIMEND, once per unit";
    }
#endif
    if (o.comPairs.empty()) return {};
    const int pairs = static_cast<int>(o.comPairs.size());
    // An explicit --units must equal the number of pairs; without one, the default of 8 is
    // replaced by the pair count.
    if (o.unitsGiven && o.units != pairs)
        return "--units " + std::to_string(o.units) + " but " + std::to_string(pairs) +
               " --com-pair given: one pair serves one unit";
    o.units = pairs;
    return {};
}

// Takes the value of an option given as "--name value" or "--name=value".
bool TakeValue(int argc, const char* const* argv, int& i, const std::string& arg,
               const std::string& name, std::string& value) {
    // When the value is the next argument, i is moved past it so the caller's loop does not read
    // it as an option; at the end of argv this returns false, and the option falls through to the
    // unknown-option error.
    if (arg == name) {
        if (i + 1 >= argc) return false;
        value = argv[++i];
        return true;
    }
    // "--name=" with nothing after it gives an empty value, which the path options refuse.
    if (arg.rfind(name + "=", 0) == 0) {
        value = arg.substr(name.size() + 1);
        return true;
    }
    return false;
}

std::string ReadOption(int argc, const char* const* argv, int& i, SimOptions& o) {
    const std::string arg = argv[i];
    std::string v;
    if (arg == "--help" || arg == "-h") {
        o.help = true;
    } else if (arg == "--pace") {
        o.pace = true;
    } else if (arg == "--no-pace") {
        o.pace = false;
    } else if (arg == "--parts-after-download") {
        o.partsAfterDownload = true;
    } else if (TakeValue(argc, argv, i, arg, "--units", v)) {
        if (!ReadNumber(v, o.units) || o.units < 1 || o.units > kMaxUnits)
            return "--units must be 1 to 8, got '" + v + "'";
        o.unitsGiven = true;
    } else if (TakeValue(argc, argv, i, arg, "--com-pair", v)) {
#ifndef _WIN32
        // On POSIX builds the option is refused before its value is read.
        return "--com-pair is for Windows, where units are served on virtual COM-port pairs; "
               "here each unit gets a pseudo-terminal of its own, so leave it out";
#endif
        if (std::string e = ReadComPair(v, o.comPairs); !e.empty()) return e;
    } else if (TakeValue(argc, argv, i, arg, "--chip-state", v)) {
        if (!ReadChipState(v, o.chipState))
            return "--chip-state must be blank, programmed, read-protected or write-protected";
    } else if (TakeValue(argc, argv, i, arg, "--fault", v)) {
        FaultOption f;
        if (std::string e = ReadFault(v, f); !e.empty()) return e;
        o.faults.push_back(f);
    } else if (TakeValue(argc, argv, i, arg, "--report-interval", v)) {
        // Only the number form is checked, and 0 is allowed.
        if (!ReadNumber(v, o.reportIntervalMs))
            return "--report-interval wants milliseconds (0: no runs by themselves)";
    } else if (TakeValue(argc, argv, i, arg, "--event-log", v)) {
        if (v.empty()) return "--event-log wants a path";
        o.eventLogPath = v;
    } else if (TakeValue(argc, argv, i, arg, "--config-log", v)) {
        if (v.empty()) return "--config-log wants a path";
        o.configLogPath = v;
    } else if (TakeValue(argc, argv, i, arg, "--latency-timer", v)) {
        if (!ReadNumber(v, o.latencyMs) || o.latencyMs > UsbAdapter::kMaxLatencyMs)
            return "--latency-timer wants milliseconds, 0 to 255, got '" + v + "'";
    } else if (TakeValue(argc, argv, i, arg, "--table", v)) {
        if (v.empty()) return "--table wants a path";
        o.tablePath = v;
    } else if (TakeValue(argc, argv, i, arg, "--write-firmware", v)) {
        if (v.empty()) return "--write-firmware wants a path";
        o.firmwarePath = v;
    } else {
        return "unknown or incomplete option '" + arg + "'";
    }
    return {};
}

}  // namespace

std::string ParseSimOptions(int argc, const char* const* argv, SimOptions& options) {
    // Starts at 1 to skip the program name; the first failing option's text is returned and the
    // rest are not read.
    for (int i = 1; i < argc; ++i)
        if (std::string e = ReadOption(argc, argv, i, options); !e.empty()) return e;
    if (std::string e = SettleUnitsOnPairs(options); !e.empty()) return e;
    // This runs after settling, so a fault naming unit 3 fails when only two pairs were given.
    for (const FaultOption& f : options.faults)
        if (f.unit > options.units)
            return "--fault names unit " + std::to_string(f.unit) + " but only " +
                   std::to_string(options.units) + " are served";
    return {};
}

bool IsHangupFault(const std::string& kind) {
    return kind == "hangup-after" || kind == "hangup-at-step";
}

// Only faults of this unit count, and when one kind is given twice the later one wins; an argument
// that does not parse leaves its field empty.
HangupFaults HangupFaultsOf(const SimOptions& options, int unit) {
    HangupFaults h;
    for (const FaultOption& f : options.faults) {
        if (f.unit != unit) continue;
        if (f.kind == "hangup-after") {
            std::uint64_t ms = 0;
            if (ReadSeconds(f.arg, ms)) h.afterMs = ms;
        } else if (f.kind == "hangup-at-step") {
            unsigned step = 0;
            if (ReadNumber(f.arg, step)) h.atStep = step;
        }
    }
    return h;
}

}  // namespace vexlon::sim
