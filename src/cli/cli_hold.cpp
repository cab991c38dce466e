/*
 * Carries channel holds across separate runs through the records journal. StartHolding turns
 * holding on and seeds each connected channel's failures in a row from the journal. ReportHeld
 * adds a passed-over row for each held channel the command did not start. RunRelease checks that a
 * socket is held and writes a release entry into the journal.
 */
#include "cli/cli_hold.h"

#include <QString>
#include <cstdio>
#include <optional>
#include <string>

#include "channel/channel_hold.h"
#include "cli/cli_records.h"
#include "core/format.h"
#include "host/host.h"
#include "records/journal_store.h"

namespace vexlon::cli {

void StartHolding(Host& host, const CliOptions& o) {
    // 0 means holding is off, so nothing is set or read.
    if (o.holdAfter == 0) return;
    SetHoldSetting(host, HoldSetting{true, o.holdAfter});
    records::JournalStore store;
    QString error;
    // A second connection to the journal; the writer thread has its own.
    if (!host.records.sink || !store.Open(JournalPath(host, o.records), &error, o.records.access)) {
        std::fprintf(stderr, "warning: --hold-after: no records journal, no channel is held%s%s\n",
                     error.isEmpty() ? "" : ": ", error.toUtf8().constData());
        return;
    }
    for (int n = 1; n <= host.ch.ChannelCount; ++n) {
        // Only connected channels are seeded, and their failures are looked up by station and the
        // channel's socket.
        if (!host.ch[n].Connected) continue;
        const auto failures =
            store.FailuresInRow(o.records.station, host.ch[n].socket, o.holdAfter, &error);
        if (!failures) {
            std::fprintf(stderr, "warning: --hold-after: %s\n", error.toUtf8().constData());
            // A failed lookup stops the seeding: channels before it keep their counts and later
            // ones get none.
            return;
        }
        SeedFailuresInRow(host, n, *failures);
    }
}

void ReportHeld(Host& host, const CliOptions& o, RunReport& report) {
    if (o.holdAfter == 0 || !PassesOverHeld(o.command)) return;
    for (int n = 1; n <= host.ch.ChannelCount; ++n) {
        bool started = false;
        for (const ChannelResult& r : report.channels)
            started = started || r.channel == n;
        // A channel that already has a row (it started), is not connected or is not held gets no
        // passed-over row.
        if (started || !host.ch[n].Connected || !IsHeld(host, n)) continue;
        ChannelResult r;
        r.channel = n;
        r.port = host.ch[n].PortName;
        for (const SerialDevice& d : host.platform.devices.List())
            if (d.portName == r.port) r.device = d.deviceName;
        r.held = true;
        r.passedOver = true;
        r.message =
            Format("held after %d failures in a row; passed over", host.hold.Of(n).failuresInRow);
        std::fprintf(stderr, "vexlon-cli: channel %d (%s) held: passed over until `release %d`\n",
                     n, r.port.c_str(), n);
        report.channels.push_back(r);
    }
}

int RunRelease(Host& host, const CliOptions& o) {
    records::JournalStore store;
    QString error;
    const std::string& station = o.records.station;
    if (!store.Open(JournalPath(host, o.records), &error, o.records.access)) {
        std::fprintf(stderr, "vexlon-cli: %s\n", error.toUtf8().constData());
        return kExitBadInput;
    }
    std::optional<std::string> socket = o.releaseSocket;
    // A channel number wins over --socket, and the channel's socket is then looked up in the
    // journal for this station.
    if (o.release != 0) socket = store.SocketOfChannel(station, o.release, &error);
    std::optional<records::SocketHold> hold =
        socket ? store.HoldOf(station, *socket, &error) : std::nullopt;
    // The journal marks the failure that held a socket; with --hold-after the count alone holds
    // too, as the runs with that option decide.
    const std::optional<int> failures =
        hold && !hold->held && o.holdAfter != 0
            ? store.FailuresInRow(station, *socket, o.holdAfter, &error)
            : std::optional<int>(0);
    // If either lookup fails, or there is no socket to look up, the run ends with bad input and
    // the journal's error.
    if (!hold || !failures) {
        std::fprintf(stderr, "vexlon-cli: %s\n", error.toUtf8().constData());
        return kExitBadInput;
    }
    // With --hold-after 3, a socket with 3 or more failures in a row counts as held even when the
    // journal marks no hold.
    if (o.holdAfter != 0 && *failures >= o.holdAfter) hold->held = true;
    // A release that frees nothing is the operator's mistake (a channel that moved, a typo in a
    // serial number): saying "released" would leave the socket they meant on hold.
    if (!hold->held) {
        // An empty socket means the journal has no record of that channel at this station.
        const std::string why =
            o.release != 0 && socket->empty()
                ? Format("Channel %d: no record of this station on it, nothing held", o.release)
            : o.release != 0 ? Format("Channel %d (%s): not held", o.release, socket->c_str())
            : hold->everHeld ? Format("Socket %s: not held", socket->c_str())
                             : Format("Socket %s: never held at this station", socket->c_str());
        std::fprintf(stderr, "vexlon-cli: %s (station \"%s\")\n", why.c_str(), station.c_str());
        return kExitRefused;
    }
    records::JournalEntry release;
    release.isRelease = true;
    release.record.station = station;
    // For a release by socket the channel comes from the journal's hold, and it may be 0.
    release.record.channel = o.release != 0 ? o.release : hold->channel;
    release.record.socket = *socket;
    release.atMs = host.clock().UtcMilliseconds();
    if (!store.Write({release}, &error)) {
        std::fprintf(stderr, "vexlon-cli: %s\n", error.toUtf8().constData());
        return kExitBadInput;
    }
    // A release with a channel goes to that channel's log, and one without a channel goes to the
    // information lines.
    if (release.record.channel != 0)
        host.log.ChannelLog(release.record.channel, "released");
    else
        host.log.AddInfoLine("Socket " + *socket + ": released");
    return kExitOk;
}

}  // namespace vexlon::cli
