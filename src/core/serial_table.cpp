/*
 * Turns the text of a serial device table into devices and per-line errors, and writes a device
 * back as one line. ParseSerialTable splits the text at LF, trims each line (the CR of a CR LF
 * goes with the blanks), skips comments and hands the rest to ParseLine, which splits at the first
 * '=' only, so a path may itself hold '='.
 */
#include "core/serial_table.h"

namespace vexlon {

namespace {

// Removes blanks at both ends; a line of blanks alone gives an empty view, which the caller skips
// like a comment.
std::string_view Trim(std::string_view s) {
    constexpr std::string_view kBlanks = " \t\r\f\v";
    const std::size_t first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    const std::size_t last = s.find_last_not_of(kBlanks);
    return s.substr(first, last - first + 1);
}

// Parses one trimmed, non-comment line; returns an error message or an empty text.
std::string ParseLine(std::string_view line, SerialDevice& device) {
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return "no '=' between device name and port path";
    const std::string_view name = Trim(line.substr(0, eq));
    const std::string_view path = Trim(line.substr(eq + 1));
    if (name.empty()) return "no device name before '='";
    if (path.empty()) return "no port path after '='";
    if (line.find('\0') != std::string_view::npos) return "contains a NUL byte";
    device.deviceName = std::string(name);
    device.portName = std::string(path);
    return {};
}

}  // namespace

std::string SerialTableError::Text() const {
    return "serial device table line " + std::to_string(line) + ": " + message;
}

SerialTable ParseSerialTable(std::string_view text) {
    SerialTable table;
    std::size_t number = 0;
    while (!text.empty()) {
        // Every line is counted, comments and blank ones too, so an error carries the line's
        // number in the file; a final LF empties the text and ends the loop without an extra empty
        // line.
        ++number;
        const std::size_t end = text.find('\n');
        const std::string_view raw = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        const std::string_view line = Trim(raw);
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        SerialDevice device;
        std::string error = ParseLine(line, device);
        if (error.empty())
            table.devices.push_back(std::move(device));
        else
            table.errors.push_back({number, std::move(error)});
    }
    return table;
}

std::string SerialTableLine(const SerialDevice& device) {
    return device.deviceName + "=" + device.portName;
}

}  // namespace vexlon
