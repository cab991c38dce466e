// The hold state of the channels: the operator's setting and, per channel, the failed parts in
// a row and whether it is held. The rules live with the channel operations.
#pragma once

#include <array>
#include <cstddef>

#include "host/channel_state.h"

namespace vexlon {

inline constexpr int kHoldAfterMin = 2;
inline constexpr int kHoldAfterMax = 20;
inline constexpr int kHoldAfterDefault = 3;

// Off by default; after is the number of failed parts in a row that holds a channel.
struct HoldSetting {
    bool on = false;
    int after = kHoldAfterDefault;
};

struct ChannelHold {
    int failuresInRow = 0;  // failed parts since the last good part or release
    bool held = false;
    bool partOpen = false;  // the running operation is a part that counts
};

struct HoldTable {
    HoldSetting setting;
    std::array<ChannelHold, kMaxChannels> channels{};

    ChannelHold& Of(int channel) { return channels[static_cast<std::size_t>(channel - 1)]; }
    const ChannelHold& Of(int channel) const {
        return channels[static_cast<std::size_t>(channel - 1)];
    }
};

}  // namespace vexlon
