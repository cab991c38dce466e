// What happens on the channels, told once as typed events: the records, the hold, the Production
// page's tally and the tool's report learn of every start, end and report from here, so no reply
// handler or operation end needs to know any of them.
//
// An event is a plain value: its texts point into the host's own state and live only for the
// call. Subscribers are called in the order of their slots, written once below, and return at
// once; work that may wait (disk, network, redraw) goes into a queue of the subscriber's own.
// An event follows the log lines and gauge changes of the step that caused it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "core/record.h"
#include "host/command_table.h"

namespace vexlon {

enum class EventKind : std::uint8_t {
    SearchStarted,      // a device search begins; every channel starts afresh
    UnitFound,          // a unit answered the search on the channel
    UnitLost,           // the channel's port hung up
    SearchDone,         // every listed port has been asked; value: how many were
    RunStarted,         // a command starts on the channels (command)
    OperationStarted,   // the channel's first stage (command, operation)
    Progress,           // blocks done of total on the channel
    OperationEnded,     // the channel's operation is over (outcome, status, message)
    OfflineRunStarted,  // the unit began a part of its own
    OfflineRunReport,   // the unit counted a part (outcome, status: its result byte, message)
    SerialAdvanced,     // the job's serial number moved on; value: the new start value
    ChannelHeld,        // the channel is held after failures in a row; value: how many
    ChannelReleased,  // the socket's count was cleared (message: the socket); value 1: by a search
    RecordKept,       // the records made a record of the event before it (record)
};

enum class Outcome : std::uint8_t {
    None,  // events that end nothing
    Ok,
    Failed,        // status holds the unit's code when it gave one
    TimedOut,      // the unit did not answer in time
    HungUp,        // the unit's port hung up while the operation ran
    ReceiveError,  // the reply could not be trusted
    Interrupted,   // a device search, an off-line start or the program's close stopped it
};

struct ChannelEvent {
    ChannelEvent() = default;
    explicit ChannelEvent(EventKind k, int ch = 0, CommandId c = CommandId::Download)
        : kind(k), channel(ch), command(c) {}

    EventKind kind = EventKind::SearchStarted;
    int channel = 0;  // 1 .. 8; 0 for the station as a whole
    CommandId command = CommandId::Download;
    std::uint8_t operation = 0;  // the operation code of the stage that began
    Outcome outcome = Outcome::None;
    int status = -1;  // -1: none given
    std::string_view message;
    std::uint32_t done = 0;  // progress: kilobytes (or blocks) done of total
    std::uint32_t total = 0;
    std::uint32_t value = 0;
    const Record* record = nullptr;
};

const char* EventKindName(EventKind kind);
const char* OutcomeName(Outcome outcome);

class ChannelEvents {
  public:
    // The order subscribers hear an event in. The hold decides before the record is made, so the
    // record of the failure that holds a channel says so; the tally and the front end see the
    // record's outcome after both.
    enum Slot : std::uint8_t { kHold, kRecords, kTally, kFrontEnd, kWatcher, kSlotCount };
    using Subscriber = std::function<void(const ChannelEvent&)>;

    void Subscribe(Slot slot, Subscriber subscriber) { slots_[slot] = std::move(subscriber); }
    void Unsubscribe(Slot slot) { slots_[slot] = nullptr; }
    // Events published by subscribers beyond what one step can hold; none in a sound core.
    std::size_t Dropped() const { return dropped_; }

    // An event published by a subscriber while another is being told waits until every
    // subscriber has heard the first, so that all hear events in one order.
    void Publish(const ChannelEvent& event);
    // What a subscriber made of an event, told at once to the slots after its own, before they
    // hear the event itself (the record the records kept of an operation's end).
    void PassOn(Slot from, const ChannelEvent& event) const;

  private:
    static constexpr std::size_t kMaxWaiting = 8;

    std::array<Subscriber, kSlotCount> slots_{};
    bool publishing_ = false;
    std::array<ChannelEvent, kMaxWaiting> waiting_{};
    std::size_t waitingCount_ = 0;
    std::size_t dropped_ = 0;
};

}  // namespace vexlon
