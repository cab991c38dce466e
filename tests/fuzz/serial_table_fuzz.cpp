// Fuzz target: the serial device table reader. Checked besides the sanitizers: every device read
// has a trimmed, non-empty name and path without line ends or NUL bytes; every error names a
// line of the text; and the devices, written back as a table, read back as the same devices
// without an error.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/serial_table.h"
#include "fuzz_host.h"

namespace vexlon::fuzz {
namespace {

bool Clean(const std::string& s) {
    constexpr std::string_view kEdges = " \t\r\f\v";
    return !s.empty() && kEdges.find(s.front()) == std::string_view::npos &&
           kEdges.find(s.back()) == std::string_view::npos &&
           s.find_first_of(std::string_view("\n\0", 2)) == std::string::npos;
}

void Check(std::string_view text) {
    const SerialTable table = ParseSerialTable(text);
    std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    if (!text.empty() && text.back() != '\n') ++lines;
    for (const SerialTableError& e : table.errors)
        Require(e.line >= 1 && e.line <= lines && !e.message.empty(), "an error names no line");
    Require(table.devices.size() + table.errors.size() <= lines, "more entries than lines");
    std::string written;
    for (const SerialDevice& d : table.devices) {
        Require(Clean(d.deviceName) && Clean(d.portName), "a device with an untidy name or path");
        written += SerialTableLine(d) + "\n";
    }
    const SerialTable again = ParseSerialTable(written);
    Require(again.errors.empty(), "a written table does not read back");
    Require(again.devices.size() == table.devices.size(), "a written table lost devices");
    for (std::size_t i = 0; i < again.devices.size(); ++i)
        Require(again.devices[i].deviceName == table.devices[i].deviceName &&
                    again.devices[i].portName == table.devices[i].portName,
                "a device changed on its way through a table");
}

}  // namespace
}  // namespace vexlon::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vexlon::fuzz::Check(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
