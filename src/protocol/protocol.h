// The command set of the programmer units: command codes, sub-commands of cmdExecute, request
// layouts and the constants of the configuration scrambler. The host's request builders and the
// programmer-unit model both take them from here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexlon {

// Command codes (request byte 0).
inline constexpr std::uint8_t cmdDownloadConfig = 0x53;
inline constexpr std::uint8_t cmdDownloadBlock = 0x55;
inline constexpr std::uint8_t cmdRestart = 0x8A;
inline constexpr std::uint8_t cmdExecute = 0x93;
inline constexpr std::uint8_t cmdProgramMain = 0x95;
inline constexpr std::uint8_t cmdProgramEep = 0x99;
inline constexpr std::uint8_t cmdReadMain = 0x9B;
inline constexpr std::uint8_t cmdReadEep = 0x9D;
inline constexpr std::uint8_t cmdFirmwareBlock = 0xB7;
inline constexpr std::uint8_t cmdFirmwareEnd = 0xBD;

// Sub-commands of cmdExecute (its parameter).
inline constexpr std::uint16_t subErase = 3;
inline constexpr std::uint16_t subBlankCheck = 5;
inline constexpr std::uint16_t subReadOptionBytes = 0x33;
inline constexpr std::uint16_t subWriteOptionBytes = 0x35;
inline constexpr std::uint16_t subReadChipId = 0x3C;
inline constexpr std::uint16_t subReadAddress = 0x79;

// The configuration scrambler: each copy of the configuration block travels XOR-ed, byte pair
// by byte pair, with ((parameter low byte ^ S0) | 0x80, (parameter high byte ^ S1) | 0x80).
inline constexpr std::uint8_t kScramblerS0 = 0x4E;
inline constexpr std::uint8_t kScramblerS1 = 0x37;

// Packet geometry.
inline constexpr std::size_t kHeaderSize = 8;  // code, parameter, three chip bytes, length
inline constexpr std::size_t kCheckSize = 2;
inline constexpr std::size_t kBlockSize = 4096;  // one block transfer; 4 KB positions
inline constexpr std::uint16_t kBlockKB = 4;
inline constexpr std::size_t kParameterBlockSize = 64;
inline constexpr std::size_t kConfigBlockSize = 512;
inline constexpr std::size_t kOptionAreaBytes = 128;  // the part's option area as sent

// Payload lengths of the request layouts.
inline constexpr std::uint16_t kShortPayload = 208;
inline constexpr std::uint16_t kDataBlockPayload = 4096;
inline constexpr std::uint16_t kProgramBlockPayload = 4160;
inline constexpr std::uint16_t kOptionWritePayload = 192;
inline constexpr std::uint16_t kConfigPayload = 1024;
inline constexpr std::uint16_t kReadAddressPayload = 64;
inline constexpr std::uint16_t kRestartPayload = 2;

// Inside the configuration block.
inline constexpr std::size_t kConfigParameterOffset = 4;
inline constexpr std::size_t kConfigSerialOffset = 68;
inline constexpr std::size_t kConfigOptionOffset = 112;
inline constexpr std::size_t kConfigPartNameOffset = 240;
inline constexpr std::size_t kConfigPartNameWidth = 16;
inline constexpr std::size_t kConfigProductOffset = 256;
inline constexpr std::size_t kConfigProductWidth = 48;
inline constexpr std::size_t kConfigRandomOffset = 304;
inline constexpr std::size_t kConfigRandomCount = 64;
inline constexpr std::size_t kConfigCrcOffset = 508;
inline constexpr std::size_t kConfigSumOffset = 510;
inline constexpr std::uint8_t kConfigMagic[4] = {'K', 'Q', 'D', 'T'};
inline constexpr std::size_t kConfigCountLimitOnOffset = 84;
inline constexpr std::size_t kConfigCountLimitOffset = 86;

// Inside the parameter block, which every request carries and the configuration block holds.
inline constexpr std::size_t kParamModelCode = 3;
inline constexpr std::size_t kParamFamilyCode = 4;
inline constexpr std::size_t kParamChipIndex = 5;
inline constexpr std::size_t kParamRandom = 6;
inline constexpr std::size_t kParamAutoDetect = 7;
inline constexpr std::size_t kParamWord = 10;
inline constexpr std::size_t kParamFlashBytes = 17;  // KB x 4, so a multiple of 256
inline constexpr std::size_t kParamFlashKB = 20;
inline constexpr std::size_t kParamSectorCount = 22;
inline constexpr std::size_t kParamSectorSize = 24;
inline constexpr std::size_t kParamAlwaysOne = 29;
inline constexpr std::size_t kParamEepStartLow = 30;
inline constexpr std::size_t kParamSnFlags = 32;
inline constexpr std::size_t kParamSupplyFlags = 33;
inline constexpr std::size_t kParamOutputFlags = 34;
inline constexpr std::size_t kParamTargetFlags = 35;
inline constexpr std::size_t kParamProgramFlags = 36;
inline constexpr std::size_t kParamFamilyFlags = 37;
inline constexpr std::size_t kParamFlashStart = 38;
inline constexpr std::size_t kParamPowerUpSettle = 42;
inline constexpr std::size_t kParamPowerDownSettle = 43;
inline constexpr std::size_t kParamInsertSettle = 44;
inline constexpr std::size_t kParamRemoveSettle = 45;
inline constexpr std::size_t kParamEepStartHigh = 46;
inline constexpr std::size_t kParamCrc = 48;
inline constexpr std::size_t kParamAcc = 50;
inline constexpr std::size_t kParamReserved = 52;  // four words, in the order 2, 1, 4, 3
inline constexpr std::size_t kParamRunTime = 62;

// Inside the read-address request (packet offsets).
inline constexpr std::size_t kReadStartOffset = 56;
inline constexpr std::size_t kReadLengthOffset = 60;

// The restart request: header bytes 1..5 and its whole fixed packet.
inline constexpr std::uint8_t kRestartPacket[10] = {0x8A, 0x52, 0x45, 0x53, 0x54,
                                                    0xA8, 0x02, 0x00, 0x00, 0x00};

}  // namespace vexlon
