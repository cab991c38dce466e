/*
 * Creates the Host and, before handing it out, subscribes the channel hold and the records to
 * channel events, each handler holding a reference to the new Host.
 */
#include "channel/station.h"

#include "channel/channel_hold.h"
#include "recording/record_events.h"

namespace vexlon {

std::unique_ptr<Host> MakeStation(const Platform& platform) {
    std::unique_ptr<Host> host = MakeHost(platform);
    Host& h = *host;
    h.events.Subscribe(ChannelEvents::kHold,
                       [&h](const ChannelEvent& e) { HoldChannelEvent(h, e); });
    h.events.Subscribe(ChannelEvents::kRecords,
                       [&h](const ChannelEvent& e) { RecordChannelEvent(h, e); });
    return host;
}

}  // namespace vexlon
