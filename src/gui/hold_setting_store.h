// The window keeps the hold setting between runs in the desktop's own settings store
// (QSettings), not in the project file: the setting belongs to the station, not to the job,
// and the project file's format stays as it is.
#pragma once

#include <QString>

#include "channel/channel_hold.h"

namespace vexlon {
struct Host;
}

namespace vexlon::gui {

// The store's group and keys, "channelHold/on" and "channelHold/after".
inline constexpr const char* kHoldOnKey = "channelHold/on";
inline constexpr const char* kHoldAfterKey = "channelHold/after";

// The kept setting; the default (off, 3) when nothing is kept or a value is unusable.
HoldSetting LoadHoldSetting();
// Gives the host the kept setting (at the window's start).
void RestoreHoldSetting(Host& host);
// The operator changed the setting: the host takes it (clamped) and it is kept for next time.
void ApplyHoldSetting(Host& host, const HoldSetting& setting);

}  // namespace vexlon::gui
