#include "platform/socket_id.h"

#include <filesystem>
#include <fstream>

namespace vexlon {

namespace {

namespace fs = std::filesystem;

// A sysfs attribute's first line, without its blanks; empty when absent.
std::string Attribute(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    if (!std::getline(in, line)) return {};
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const auto last = line.find_last_not_of(" \t\r");
    return line.substr(first, last - first + 1);
}

// A serial number is shown and typed by the operator; control bytes and blanks a cheap adapter
// may report are no part of an identity.
bool Printable(const std::string& text) {
    if (text.empty() || text.size() > 64) return false;
    for (const char c : text)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f)
            return false;
    return true;
}

std::string UsbSerial(const fs::path& ttyClass, const std::string& ttyName) {
    std::error_code error;
    fs::path folder = fs::canonical(ttyClass / ttyName / "device", error);
    if (error) return {};
    std::string interface;
    // The port's device, its USB interface, the USB device: a few steps up at most.
    for (int step = 0; step < 4 && folder.has_relative_path(); ++step) {
        if (interface.empty()) interface = Attribute(folder / "bInterfaceNumber");
        if (fs::exists(folder / "idVendor", error)) {
            const std::string serial = Attribute(folder / "serial");
            if (!Printable(serial)) return {};
            const std::string interfaces = Attribute(folder / "bNumInterfaces");
            if (!interface.empty() && !interfaces.empty() && interfaces != "1")
                return serial + "-if" + interface;
            return serial;
        }
        folder = folder.parent_path();
    }
    return {};
}

std::string ByPathLink(const fs::path& byPath, const std::string& ttyName) {
    std::error_code error;
    fs::directory_iterator it(byPath, error);
    if (error) return {};
    std::string found;
    for (const fs::directory_entry& entry : it) {
        const fs::path target = fs::canonical(entry.path(), error);
        if (error || target.filename() != ttyName) continue;
        const std::string name = entry.path().filename().string();
        // Several links may name one port; the first in name order, so it does not change.
        if (found.empty() || name < found) found = name;
    }
    return found;
}

}  // namespace

std::string SocketOfTty(const SocketFolders& folders, const std::string& ttyName) {
    if (ttyName.empty()) return {};
    if (std::string serial = UsbSerial(folders.ttyClass, ttyName); !serial.empty()) return serial;
    return ByPathLink(folders.byPath, ttyName);
}

}  // namespace vexlon
