// Channels held after repeated failures: a socket that fails part after part is set aside, so
// the line stops feeding it chips, until the operator releases it or searches the devices again.
// The setting, the per-channel count and the hooks the operations call.
#pragma once

#include <array>
#include <string>

#include "host/channel_events.h"
#include "host/hold_table.h"

namespace vexlon {

struct Host;

// Commands whose run on a channel the hold judges its socket by (the command table's
// judgesSocket): a blank check tells about the chip, not a part, a download fills the unit and
// the reads inspect.
bool JudgesSocket(const std::string& command);
// Commands that pass a held channel over (the table's passesOverHeld): every command of the
// channel loop but the download, which keeps the unit's image current for when the channel is
// released.
bool PassesOverHeld(const std::string& command);

// The setting as the operator chose it; after is kept within 2 .. 20. Switching holding off
// releases every channel.
void SetHoldSetting(Host& host, const HoldSetting& setting);
bool IsHeld(const Host& host, int channel);
// The operator's release of one channel (1 .. 8): its count starts again from 0, the gauge
// loses its held look, the log and the records say so.
void ReleaseChannel(Host& host, int channel);
// A new device search: every channel starts afresh.
void ReleaseAllChannels(Host& host);
// Takes a count of failed parts in a row from elsewhere (the records of earlier runs); the
// channel is held at once when the count reaches the setting.
void SeedFailuresInRow(Host& host, int channel, int failures);

// The hold's part of the channel events: an operation of a command that judges the socket is a
// part; its end counts it and holds the channel on the last failure, with a line after the
// failure's own; an interrupted one is not a part either way; a device search releases all.
void HoldChannelEvent(Host& host, const ChannelEvent& event);

}  // namespace vexlon
