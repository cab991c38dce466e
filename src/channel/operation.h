// The frame of every operation: its set-up, its end, and the status code that tells its result.
#pragma once

#include <cstdint>
#include <string>

namespace vexlon {

struct Host;

inline constexpr std::uint8_t kStatusOk = 0x00;
inline constexpr std::uint8_t kStatusDone = 0x06;  // also success; the gauge still turns red
inline constexpr std::uint8_t kStatusNotBlank = 0x15;
inline constexpr std::uint8_t kStatusVerifyMismatch = 0x31;
inline constexpr std::uint8_t kStatusCommError = 0xE0;  // a receive error of the port

inline bool IsSuccess(std::uint8_t status) {
    return status == kStatusOk || status == kStatusDone;
}

// The operator's message for a status code.
std::string StatusMessage(std::uint8_t status);

// Sets up an operation or a stage: timed (timedLength ticks fill the gauge) or untimed (block
// replies fill a gauge of totalKB).
void BeginOperation(Host& host, int ch, std::uint16_t timedLength, std::uint16_t totalKB);
void EndOperation(Host& host, int ch, bool failed);
// Ends the operation and tells its result on the channel's line; beeps on success.
void ReportStatus(Host& host, int ch, std::uint8_t status);
// The running operation stops without an end of its own (a device search, an off-line start, the
// program's close): told as interrupted, why naming the cause.
void Interrupted(Host& host, int ch, const char* why);
// The blocks of the running operation moved on.
void BlocksDone(Host& host, int ch, std::uint32_t done, std::uint32_t total);

}  // namespace vexlon
