/*
 * Sets the count to eight channels and zeroes OnlineCounter and each channel's Connected,
 * AutoChain, Busy and block fields.
 */
#include "host/channel_state.h"

namespace vexlon {

void ChannelTable::ResetAtFirstShow() {
    ChannelCount = 8;
    OnlineCounter = 0;
    for (auto& c : channels) {
        c.Connected = 0;
        c.AutoChain = 0;
        c.Busy = 0;
        c.BlockTotal = 0;
        c.BlockPos = 0;
    }
}

}  // namespace vexlon
