// Operation dispatch: the starters that put an operation on a channel, the channel loop that
// runs a starter on every connected idle channel, and the 10-ms tick that fills timed gauges and
// ends operations that get no answer.
#pragma once

#include "host/command_table.h"

#include <cstdint>

namespace vexlon {

struct Host;

// Each sets the operation code, writes its line, sets up the operation and sends its first
// request, then returns.
void StartDownload(Host& host, int ch);
void StartAutoProgram(Host& host, int ch);
void StartErase(Host& host, int ch);
void StartBlankCheck(Host& host, int ch);
void StartProgram(Host& host, int ch);
void StartVerify(Host& host, int ch);
void StartWriteOptionBytes(Host& host, int ch);
// The reads run on channel 1.
void StartReadFlash(Host& host, int ch);
void StartReadOptionBytes(Host& host, int ch);
void StartReadChipId(Host& host, int ch);
void StartReadAddress(Host& host, int ch);

using Starter = void (*)(Host&, int);
// The starter of a command that starts operations on channels; null for one that does not.
Starter StarterOf(CommandId id);
// Channels 1 .. ChannelCount in order: clears RxLength, starts the connected idle ones, passing
// a held channel over where the command table says so.
// Returns the channels it started, bit n - 1 for channel n.
std::uint8_t RunChannelLoop(Host& host, CommandId id);
// The same for the command whose starter this is.
void RunChannelLoop(Host& host, Starter starter);
// A read that runs on channel 1 alone, and only while channel 1 is idle; 1 when it started.
std::uint8_t RunOnChannelOne(Host& host, CommandId id);
// A command starts a run on the channels.
void PublishRunStart(Host& host, CommandId id);

// The 10-ms tick (Timer1).
void Timer1Timer(Host& host);
// Whether the tick has anything to do: only a busy channel has a gauge or a time-out that the
// tick moves on. While none is, a program may leave the tick out, and must start it again when
// a channel turns busy (Host::onChannelActivity).
bool TickNeeded(const Host& host);

}  // namespace vexlon
