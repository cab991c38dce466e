// The reply handlers of the operations, one per operation code, chosen by DispatchReply. Each
// gets the status CheckReply made of the reply and the reply's length in the packet buffer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexlon {

struct Host;

void DownloadReply(Host& host, int ch, std::uint8_t status);
void EraseReply(Host& host, int ch, std::uint8_t status);
void BlankCheckReply(Host& host, int ch, std::uint8_t status);
void ProgramReply(Host& host, int ch, std::uint8_t status);
void VerifyReply(Host& host, int ch, std::uint8_t status, std::size_t length);
void WriteOptionBytesReply(Host& host, int ch, std::uint8_t status);
void ReadFlashReply(Host& host, int ch, std::uint8_t status, std::size_t length);
void ReadOptionBytesReply(Host& host, int ch, std::uint8_t status, std::size_t length);
void ReadChipIdReply(Host& host, int ch, std::uint8_t status, std::size_t length);
void ReadAddressReply(Host& host, int ch, std::uint8_t status, std::size_t length);

// Common to the data replies: true when the reply carries `needed` payload bytes to read. An
// error status ends the operation with its own message; a success status without the data
// (a bare status reply, a cut one) ends it as a packet error.
bool HasReplyData(Host& host, int ch, std::uint8_t status, std::size_t length, std::size_t needed);

// The next stage of an automatic run: programming after a blank or erased chip.
void ChainToProgram(Host& host, int ch);
// The end of an automatic run that reached its last stage.
void CompleteAutoRun(Host& host, int ch);

}  // namespace vexlon
