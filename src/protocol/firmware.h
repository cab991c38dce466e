// The programmer firmware: its file (checked whole and unscrambled into the firmware buffer at
// start-up) and the upgrade that sends it to the programmer units block by block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "protocol/firmware_image.h"
#include "protocol/protocol.h"

namespace vexlon {

struct Host;

inline constexpr std::uint32_t kFirmwareStart = 0x1000;

// Layout of the firmware file.
inline constexpr std::size_t kFwMarkerLength = 7;
inline constexpr std::size_t kFwKeyWordAt = 15;
inline constexpr std::size_t kFwEndAt = 17;
inline constexpr std::size_t kFwBodyLengthAt = 23;
inline constexpr std::size_t kFwKeyBytesAt = 25;
inline constexpr std::size_t kFwKeyBytes = 3290;
inline constexpr std::size_t kFwKeyTableSize = 4096;
inline constexpr std::size_t kFwBodyAt = kFwKeyBytesAt + kFwKeyBytes;  // 3315
inline constexpr std::size_t kFwTrailerBytes = 876;

// Checks a whole firmware file held in memory: marker, sizes and file sum. On success puts the
// file into image's buffer with the unscrambled body over its start and sets firmwareValid,
// firmwareStart and firmwareEnd; on failure leaves image unchanged and says why.
bool DecodeFirmwareFile(const std::uint8_t* file, std::size_t size, FirmwareImage& image,
                        std::string& why);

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
