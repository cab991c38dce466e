/*
 * Builds the Host on the Qt platform. An empty tty class folder leaves the given table as the only
 * source of devices, and table errors are collected. Each port's hangup and receiveError events
 * are wrapped so that they are counted before the handlers already set are called.
 */
#include "qt_host.h"

#include <fstream>

#include "channel/station.h"

namespace vexlon::test {

QtHost::QtHost(const std::string& tablePath) {
    platform.devices.SetTtyClassFolder({});
    platform.devices.SetTablePath(tablePath);
    platform.devices.onTableError = [this](const std::string& e) { tableErrors.push_back(e); };
    host = MakeStation(platform.For(random, dialogs));
    ConnectPorts(platform.ports, *host);
    // The wrappers capture whatever handlers each port holds at this point as next, so they are
    // added after ConnectPorts.
    for (std::size_t i = 0; i < platform.ports.size(); ++i) {
        QtSerialPort::Events e = platform.ports[i].GetEvents();
        e.hangup = [this, i, next = e.hangup] {
            // Port i counts in slot i, and Hangups(ch) reads slot ch-1, so port i stands for
            // channel i+1.
            ++hangups[i];
            next();
        };
        e.receiveError = [this, i, next = e.receiveError] {
            ++receiveErrors[i];
            next();
        };
        platform.ports[i].SetEvents(std::move(e));
    }
}

bool QtHost::Connected(int first, int last) const {
    for (int n = first; n <= last; ++n)
        if (!host->ch[n].Connected) return false;
    return true;
}

bool QtHost::LogHas(const std::string& text) const {
    for (const std::string& line : host->log.NewestLines())
        if (line.size() >= text.size() &&
            line.compare(line.size() - text.size(), text.size(), text) == 0)
            return true;
    return false;
}

std::string WriteTable(const std::string& folder, const std::vector<std::string>& lines) {
    const std::string path = folder + "/serial-devices.table";
    // Replaces any earlier table, writing one entry a line, each ended by a newline.
    std::ofstream out(path, std::ios::binary);
    for (const std::string& line : lines)
        out << line << "\n";
    return path;
}

}  // namespace vexlon::test
