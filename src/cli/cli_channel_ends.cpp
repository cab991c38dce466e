/*
 * Keeps, per channel, what the channel events said about its latest operation. The constructor
 * subscribes under kFrontEnd and the destructor unsubscribes, and each event heard clears, ends or
 * marks held its channel's entry.
 */
#include "cli/cli_channel_ends.h"

#include "host/host.h"

namespace vexlon::cli {

ChannelEnds::ChannelEnds(Host& host) : host_(host) {
    host_.events.Subscribe(ChannelEvents::kFrontEnd, [this](const ChannelEvent& e) { Hear(e); });
}

ChannelEnds::~ChannelEnds() {
    host_.events.Unsubscribe(ChannelEvents::kFrontEnd);
}

void ChannelEnds::Hear(const ChannelEvent& e) {
    // Channels outside 1 .. kMaxChannels are dropped, since ends_ is indexed by channel - 1.
    if (e.channel < 1 || e.channel > kMaxChannels) return;
    ChannelEnd& end = ends_[static_cast<std::size_t>(e.channel - 1)];
    switch (e.kind) {
        case EventKind::OperationStarted:
            end = ChannelEnd{};
            break;
        case EventKind::OperationEnded:
            end.ended = true;
            end.outcome = e.outcome;
            end.status = e.status;
            end.message = std::string(e.message);
            break;
        case EventKind::ChannelHeld:
            end.held = true;
            break;
        default:
            break;
    }
}

}  // namespace vexlon::cli
