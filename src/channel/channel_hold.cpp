/*
 * Counts each channel's failed parts in a row and holds the channel once the count reaches the
 * setting. HoldChannelEvent drives it: an operation's start opens a part only when its command's
 * row judges the socket, the end closes and counts that part, and a search start releases every
 * channel. The state lives in host.hold and shows on the channel's gauge and outcome. Holds and
 * releases are logged and published as events.
 */
#include "channel/channel_hold.h"

#include <algorithm>
#include <array>

#include "channel/operation.h"
#include "core/format.h"
#include "host/command_table.h"
#include "host/host.h"

namespace vexlon {

namespace {

bool ValidChannel(int channel) {
    return channel >= 1 && channel <= kMaxChannels;
}

void ShowHeld(Host& host, int channel, bool held) {
    Gauge& g = host.GaugeOf(channel);
    g.held = held;
    g.caption = held
                    ? Format("held after %d failures in a row", host.hold.Of(channel).failuresInRow)
                    : std::string();
}

void Hold(Host& host, int channel) {
    ChannelHold& h = host.hold.Of(channel);
    h.held = true;
    host.ch.OutcomeOf(channel).heldAfter = true;
    ShowHeld(host, channel, true);
    host.log.ChannelLog(channel, Format("held after %d failures in a row", h.failuresInRow));
    ChannelEvent e{EventKind::ChannelHeld, channel};
    e.value = static_cast<std::uint32_t>(h.failuresInRow);
    host.events.Publish(e);
}

// The operation's outcome is final: counts a part, holds the channel on the last failure.
void PartEnded(Host& host, int channel, bool failed) {
    ChannelHold& h = host.hold.Of(channel);
    // Only an open part is counted, so an end without a start, or a second end, changes nothing.
    if (!h.partOpen) return;
    h.partOpen = false;
    if (!failed) {
        h.failuresInRow = 0;
        return;
    }
    ++h.failuresInRow;
    // The !h.held test stops a held channel from logging and publishing a second hold. With after
    // 3, the third failure holds the channel and a fourth only counts.
    if (host.hold.setting.on && !h.held && h.failuresInRow >= host.hold.setting.after)
        Hold(host, channel);
}

void Clear(Host& host, int channel) {
    ChannelHold& h = host.hold.Of(channel);
    h = ChannelHold{};
    ShowHeld(host, channel, false);
}

}  // namespace

bool JudgesSocket(const std::string& command) {
    const CommandRow* row = FindCommand(command);
    return row && row->judgesSocket;
}

bool PassesOverHeld(const std::string& command) {
    const CommandRow* row = FindCommand(command);
    return row && row->passesOverHeld;
}

void SetHoldSetting(Host& host, const HoldSetting& setting) {
    HoldSetting& s = host.hold.setting;
    s.on = setting.on;
    s.after = std::clamp(setting.after, kHoldAfterMin, kHoldAfterMax);
    if (!s.on) {
        for (int n = 1; n <= kMaxChannels; ++n)
            if (host.hold.Of(n).held) ReleaseChannel(host, n);
    }
}

bool IsHeld(const Host& host, int channel) {
    return ValidChannel(channel) && host.hold.Of(channel).held;
}

void ReleaseChannel(Host& host, int channel) {
    if (!ValidChannel(channel)) return;
    const bool wasHeld = host.hold.Of(channel).held;
    const bool running = host.hold.Of(channel).partOpen;
    Clear(host, channel);
    // Clear resets the whole record, partOpen included. Restoring partOpen lets the end of a
    // running operation still be counted after the release.
    host.hold.Of(channel).partOpen = running;
    // A channel that was not held is still reset, but it gets no log line and no event.
    if (!wasHeld) return;
    host.log.ChannelLog(channel, "released");
    ChannelEvent e{EventKind::ChannelReleased, channel};
    e.message = host.ch[channel].socket;
    host.events.Publish(e);
}

void ReleaseAllChannels(Host& host) {
    for (int n = 1; n <= kMaxChannels; ++n) {
        // A copy taken before Clear wipes the record, so the test below sees the old count.
        const ChannelHold h = host.hold.Of(n);
        Clear(host, n);
        // The records keep the search's release too, so a socket the window let go is not held
        // again by the journal's count (by the tool, or by the window's next start).
        if (h.failuresInRow == 0 && !h.held) continue;
        ChannelEvent e{EventKind::ChannelReleased, n};
        e.message = host.ch[n].socket;
        e.value = 1;
        host.events.Publish(e);
    }
}

void SeedFailuresInRow(Host& host, int channel, int failures) {
    if (!ValidChannel(channel)) return;
    ChannelHold& h = host.hold.Of(channel);
    h.failuresInRow = std::max(failures, 0);
    // Unlike a hold from PartEnded, a seeded hold writes no log line and publishes no event.
    if (host.hold.setting.on && h.failuresInRow >= host.hold.setting.after) {
        h.held = true;
        ShowHeld(host, channel, true);
    }
}

void HoldChannelEvent(Host& host, const ChannelEvent& e) {
    switch (e.kind) {
        case EventKind::OperationStarted:
            host.hold.Of(e.channel).partOpen = CommandOf(e.command).judgesSocket;
            break;
        case EventKind::OperationEnded:
            // An interrupted operation closes its part without counting it, so the run of failures
            // neither grows nor resets.
            if (e.outcome == Outcome::Interrupted)
                host.hold.Of(e.channel).partOpen = false;
            else
                PartEnded(host, e.channel, e.outcome != Outcome::Ok);
            break;
        case EventKind::SearchStarted:
            ReleaseAllChannels(host);
            break;
        default:
            break;
    }
}

}  // namespace vexlon
