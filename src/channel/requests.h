// The host's command set: one sender per request. Each takes the request's values from the host
// as they stand, encodes the request in the channel's packet buffer, frames it and writes it to
// the channel's port, then returns; the reply handling sends the next one. Nothing here
// allocates.
#pragma once

#include <cstdint>

#include "protocol/request_encoding.h"

namespace vexlon {

struct Host;

// Short request (208-byte payload: the parameter block, then zeros) with a code and parameter.
void SendCommand(Host& host, int ch, std::uint8_t code, std::uint16_t param);
// cmdReadMain (Phase 0) or cmdReadEep for the block at BlockPos.
void SendReadNext(Host& host, int ch);
// Phase 0: the configuration request; otherwise the main-area block at BlockPos.
void SendDownloadNext(Host& host, int ch);
// The configuration request: two scrambled copies of the configuration block.
void SendConfiguration(Host& host, int ch);
// A data-area block of a download; param - BlockTotal is its position in the data area (KB).
void SendEepBlock(Host& host, int ch, std::uint16_t param);
// cmdProgramMain (Phase 0) or cmdProgramEep for the block at BlockPos.
void SendProgramNext(Host& host, int ch);
// The option-byte write request carrying the 128-byte option area.
void SendWriteOptionBytes(Host& host, int ch);
// The restart request: the unit leaves the host's control and runs the downloaded job.
void SendRestart(Host& host, int ch);
// Channel 1: reads readLength bytes from readStart.
void SendReadAddress(Host& host);

// The 64-byte parameter block at `at`, with `word` in its block-word field.
void BuildParameterBlock(Host& host, std::uint8_t* at, std::uint16_t word);
// The 512-byte configuration block at `block`, check words included. Also what project files
// store.
void BuildConfigurationBlock(Host& host, std::uint8_t* block);

}  // namespace vexlon
