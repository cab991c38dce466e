#include "cli/cli_hold.h"

#include <QString>
#include <cstdio>

#include "channel/channel_hold.h"
#include "cli/cli_records.h"
#include "core/format.h"
#include "host/host.h"
#include "records/journal_store.h"

namespace vexlon::cli {

void StartHolding(Host& host, const CliOptions& o) {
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
        if (!host.ch[n].Connected) continue;
        const auto failures = store.FailuresInRow(o.records.station, n, o.holdAfter, &error);
        if (!failures) {
            std::fprintf(stderr, "warning: --hold-after: %s\n", error.toUtf8().constData());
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
    records::JournalEntry release;
    release.isRelease = true;
    release.record.station = o.records.station;
    release.record.channel = o.release;
    release.atMs = host.clock().UtcMilliseconds();
    if (!store.Open(JournalPath(host, o.records), &error, o.records.access) ||
        !store.Write({release}, &error)) {
        std::fprintf(stderr, "vexlon-cli: %s\n", error.toUtf8().constData());
        return kExitBadInput;
    }
    host.log.ChannelLog(o.release, "released");
    return kExitOk;
}

}  // namespace vexlon::cli
