/*
 * Names event kinds and outcomes with fixed strings, and publishes channel events to an ordered
 * list of subscriber slots. Publish delivers each event to every filled slot in order. An event
 * published from inside a subscriber is queued in a fixed buffer and delivered to all slots after
 * the outer event; when the buffer is full, such events are only counted as dropped. PassOn lets a
 * slot forward an event to the slots after it.
 */
#include "host/channel_events.h"

namespace vexlon {

const char* EventKindName(EventKind kind) {
    switch (kind) {
        case EventKind::SearchStarted:
            return "search-started";
        case EventKind::UnitFound:
            return "unit-found";
        case EventKind::UnitLost:
            return "unit-lost";
        case EventKind::SearchDone:
            return "search-done";
        case EventKind::RunStarted:
            return "run-started";
        case EventKind::OperationStarted:
            return "operation-started";
        case EventKind::Progress:
            return "progress";
        case EventKind::OperationEnded:
            return "operation-ended";
        case EventKind::OfflineRunStarted:
            return "offline-run-started";
        case EventKind::OfflineRunReport:
            return "offline-run-report";
        case EventKind::SerialAdvanced:
            return "serial-advanced";
        case EventKind::ChannelHeld:
            return "channel-held";
        case EventKind::ChannelReleased:
            return "channel-released";
        case EventKind::RecordKept:
            return "record-kept";
    }
    // Reached only for a value outside the named enumerators, such as a cast integer.
    return "event";
}

const char* OutcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::None:
            // None maps to an empty name, the same as an unknown value.
            return "";
        case Outcome::Ok:
            return "ok";
        case Outcome::Failed:
            return "failed";
        case Outcome::TimedOut:
            return "timeout";
        case Outcome::HungUp:
            return "hangup";
        case Outcome::ReceiveError:
            return "receive-error";
        case Outcome::Interrupted:
            return "interrupted";
    }
    return "";
}

void ChannelEvents::Publish(const ChannelEvent& event) {
    // Publishes made from inside a subscriber are queued rather than nested, so each subscriber
    // sees one event at a time, in the order they were published.
    if (publishing_) {
        // A subscriber publishes at most a line of consequences of one event; more would be a
        // loop between subscribers, which the order of the slots rules out.
        if (waitingCount_ < waiting_.size())
            waiting_[waitingCount_++] = event;
        else
            ++dropped_;
        return;
    }
    publishing_ = true;
    for (const Subscriber& s : slots_)
        if (s) s(event);
    // waitingCount_ is read again on each pass, so events queued while this loop runs are
    // delivered by the same loop.
    for (std::size_t i = 0; i < waitingCount_; ++i)
        for (const Subscriber& s : slots_)
            if (s) s(waiting_[i]);
    // The buffer is emptied only after every queued event has gone to all slots.
    waitingCount_ = 0;
    publishing_ = false;
}

void ChannelEvents::PassOn(Slot from, const ChannelEvent& event) const {
    // Delivery starts just after from, so the sending slot and the slots before it are skipped, as
    // are empty slots.
    for (std::size_t i = std::size_t{from} + 1; i < slots_.size(); ++i)
        if (slots_[i]) slots_[i](event);
}

}  // namespace vexlon
