// The firmware upgrade of the programmer units: the file read at start-up, then block by block
// to every connected channel, each reply sending the next block.
#pragma once

#include <cstdint>
#include <string>

namespace vexlon {

struct Host;

// Reads and checks the firmware file; firmwareValid tells the outcome, an information line
// tells why a file was refused.
bool ReadFirmwareFile(Host& host, const std::string& path);

// Menu "Do Firmware Upgrade": every channel that is connected now.
void DoFirmwareUpgrade1Click(Host& host);
void StartFirmwareUpgrade(Host& host, int ch);
void SendFirmwareBlock(Host& host, int ch, std::uint16_t block);
void SendFirmwareEnd(Host& host, int ch);
// One reply of a channel whose OpCode is opFirmwareUpgrade.
void FirmwareReply(Host& host, int ch, std::uint8_t status);

}  // namespace vexlon
