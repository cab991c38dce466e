// The points where the system hands production records over: a command starting a run, an
// operation beginning and ending on a channel, an operation abandoned without an end, and an
// off-line run report counted. Each is one call from where it happens; with neither a sink nor
// an observer each does next to nothing.
#pragma once

#include <cstdint>
#include <string>

namespace vexlon {

struct Host;
struct RecordJob;

// A command starts on the channels: a new run, and the job as it stands now.
void RecordRunStart(Host& host, const char* command);
// The first stage of an operation on a channel (later stages of the same run add nothing).
void RecordOperationBegin(Host& host, int ch);
// The operation has ended; its outcome is final. Makes the record.
void RecordOperationEnd(Host& host, int ch);
// The operation is about to end by its time-out, or its unit has hung up and it will.
void RecordTimedOut(Host& host, int ch);
void RecordHungUp(Host& host, int ch);
// The operation stops without an end of its own (new device search, off-line start, close).
void RecordAbandoned(Host& host, int ch, const char* why);
// The unit's own run: a part started, and a part counted with the unit's result byte.
void RecordOfflineStart(Host& host, int ch);
void RecordRunReport(Host& host, int ch, std::uint8_t result, const std::string& text);
// After the host advanced the serial number of the job.
void RecordSerialAdvanced(Host& host);

// The job as it stands: part, project, image and data-area fingerprints, settings digest.
RecordJob CurrentJob(Host& host);

}  // namespace vexlon
