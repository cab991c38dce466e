// The records' part of the channel events: a command starting a run, an operation beginning and
// ending on a channel, an off-line run report, the serial number moving on and a release each
// become what the journal keeps. With no sink the records keep nothing.
#pragma once

#include "core/record.h"
#include "host/channel_events.h"

namespace vexlon {

struct Host;

// Subscribed in the records' slot: the record it makes of an event is passed on to the slots
// after it as a RecordKept event.
void RecordChannelEvent(Host& host, const ChannelEvent& event);

// The job as it stands: part, project, image and data-area fingerprints, settings digest.
RecordJob CurrentJob(Host& host);
// The serial space as the controls stand: read only, so it can be asked at any time without a
// snapshot (the byte order is the box's, which the next snapshot takes).
SerialSpace CurrentSerialSpace(const Host& host);

}  // namespace vexlon
