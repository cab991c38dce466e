// The order subscribers hear channel events in: by slot, whatever order they subscribed in; an
// event a subscriber publishes waits until every slot has heard the one being told; what a
// subscriber passes on reaches only the slots after its own, before they hear the event itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/channel_events.h"

namespace vexlon {
namespace {

TEST(ChannelEvents, SlotsHearInTheirOrderAndWhatASubscriberAddsComesInTurn) {
    ChannelEvents events;
    std::vector<std::string> heard;
    const auto note = [&heard](const char* who, const ChannelEvent& e) {
        heard.push_back(std::string(who) + ":" + EventKindName(e.kind));
    };
    events.Subscribe(ChannelEvents::kFrontEnd, [&](const ChannelEvent& e) { note("front", e); });
    events.Subscribe(ChannelEvents::kRecords, [&](const ChannelEvent& e) {
        note("records", e);
        if (e.kind != EventKind::OperationEnded) return;
        Record r;
        ChannelEvent kept(EventKind::RecordKept, e.channel);
        kept.record = &r;
        events.PassOn(ChannelEvents::kRecords, kept);
    });
    events.Subscribe(ChannelEvents::kHold, [&](const ChannelEvent& e) {
        note("hold", e);
        if (e.kind == EventKind::OperationEnded)
            events.Publish(ChannelEvent(EventKind::ChannelHeld, e.channel));
    });

    events.Publish(ChannelEvent(EventKind::OperationEnded, 3));

    const std::vector<std::string> expected{
        "hold:operation-ended",  "records:operation-ended", "front:record-kept",
        "front:operation-ended", "hold:channel-held",       "records:channel-held",
        "front:channel-held",
    };
    EXPECT_EQ(heard, expected);

    heard.clear();
    events.Unsubscribe(ChannelEvents::kHold);
    events.Publish(ChannelEvent(EventKind::OperationEnded, 3));
    EXPECT_EQ(heard, (std::vector<std::string>{"records:operation-ended", "front:record-kept",
                                               "front:operation-ended"}));
}

}  // namespace
}  // namespace vexlon
