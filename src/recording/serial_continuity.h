// Serial-number continuity: after a crash or a power cut the project's saved start value is
// stale, and the production records know how far the job really got. The journal is read by
// the caller; what to do with its value is decided here, the same for the window and the CLI.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vexlon {

struct Host;

// Records are kept, the serial-number function is on and a job (part and image) is loaded.
bool SerialContinuityApplies(const Host& host);
// The start value's field reads as a number.
bool SerialFieldsReadable(const Host& host);
// Whether serial number a comes after b, across the 32-bit wrap: a counter that ran past
// 0xFFFFFFFF to 0x00000010 is later than 0xFFFFFFF0, not half a range earlier.
bool SerialLater(std::uint32_t a, std::uint32_t b);
// The journal's next value for the serial space: when it is later than the start value's field,
// the field and the start value continue from it, and the information log says so. A start value
// the operator gave explicitly (startGiven) is kept, and the log says what the journal had.
void ContinueSerialFrom(Host& host, std::optional<std::uint32_t> next, bool startGiven = false);
// Before a download sends its configuration block: the start value it carries is kept in the
// records first, durably, so a crash after the send cannot hand the same numbers out again.
// Nullopt when kept (or nothing to keep); otherwise why not, and the download must not start
// while records are required. Without the requirement the line says so and the download goes.
std::optional<std::string> KeepSerialBeforeDownload(Host& host);

}  // namespace vexlon
