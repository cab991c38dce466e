/*
 * Builds each request of the command set into the caller's buffer. Every encoder first checks the
 * buffer with Fits, writes the header through PutHeader and fills the payload. Close then appends
 * the check value and returns the total length. Most payloads start with the parameter block. The
 * configuration request carries two copies of the configuration block, copied first and then
 * scrambled together. Every random field comes from the caller's Random, so the order of the draws
 * decides which bytes a seeded generator produces.
 */
#include "protocol/request_encoding.h"

#include <algorithm>
#include <cstring>

#include "protocol/packet_crc.h"

namespace vexlon {

namespace {

// Lays out the header: code at byte 0, param little-endian at bytes 1 to 2, the part's model,
// family and chip index at bytes 3 to 5, and the payload length little-endian at bytes 6 to 7.
void PutHeader(const RequestPart& part, std::uint8_t* p, std::uint8_t code, std::uint16_t param,
               std::uint16_t payload) {
    p[0] = code;
    PutLe16(p + 1, param);
    p[3] = part.modelCode;
    p[4] = part.familyCode;
    p[5] = part.chipIndex;
    PutLe16(p + 6, payload);
}

// The check value behind the payload; returns the request's whole length.
std::size_t Close(std::uint8_t* p, std::uint16_t payload) {
    // The check value sits right behind the payload and covers header and payload. For a 100-byte
    // payload it is written at kHeaderSize + 100, and the return value is that plus kCheckSize.
    // Nothing is bounds-checked here, so the caller must already have checked that the buffer
    // holds the whole length.
    const std::size_t end = kHeaderSize + payload;
    PutLe16(p + end, PacketCrc(p, 0, end - 1));
    return end + kCheckSize;
}

// The parameter block of a request, right behind its header.
std::span<std::uint8_t, kParameterBlockSize> ParameterBlockOf(std::uint8_t* p) {
    return std::span<std::uint8_t, kParameterBlockSize>(p + kHeaderSize, kParameterBlockSize);
}

// This is the only bounds check. Each public encoder calls it before writing anything, which is
// why a short buffer comes back untouched with length 0.
bool Fits(std::span<std::uint8_t> out, std::size_t length) {
    return out.size() >= length;
}

}  // namespace

// Copies at most width bytes and adds no terminator when the text fills the field. With width 8,
// "ABC" gives A, B, C and five zeros, "ABCDEFGHIJ" gives its first eight bytes, and an empty text
// gives '?' and seven zeros.
void PutText(std::uint8_t* at, std::string_view text, std::size_t width) {
    std::size_t n = 0;
    if (text.empty()) {
        at[n++] = '?';
    } else {
        n = std::min(text.size(), width);
        std::memcpy(at, text.data(), n);
    }
    if (n < width) std::memset(at + n, 0, width - n);
}

void ScrambleConfiguration(std::uint8_t* bytes, std::size_t count, std::uint16_t param) {
    // Each key mixes one byte of param with a scrambler constant and forces the top bit on. The
    // low byte keys the even positions and the high byte keys the odd ones.
    const auto k0 = static_cast<std::uint8_t>(((param & 0xFF) ^ kScramblerS0) | 0x80);
    const auto k1 = static_cast<std::uint8_t>(((param >> 8) ^ kScramblerS1) | 0x80);
    // Works only on whole byte pairs, so with an odd count the last byte stays as it is: a count
    // of 5 changes bytes 0 to 3.
    for (std::size_t i = 0; i + 1 < count; i += 2) {
        bytes[i] ^= k0;
        bytes[i + 1] ^= k1;
    }
}

void EncodeParameterBlock(const RequestPart& part, const RequestSettings& s, Random& random,
                          std::uint16_t word, std::span<std::uint8_t, kParameterBlockSize> block) {
    std::uint8_t* at = block.data();
    // Zeroing first leaves every field not set below, and any gap between fields, at 0.
    std::memset(at, 0, kParameterBlockSize);
    at[kParamModelCode] = part.modelCode;
    at[kParamFamilyCode] = part.familyCode;
    at[kParamChipIndex] = part.chipIndex;
    // This is the only draw here: one random byte per parameter block.
    at[kParamRandom] = random.Byte254();
    at[kParamAutoDetect] = s.autoDetect;
    PutLe16(at + kParamWord, word);
    // The field gets four times the size in KB, cut to 16 bits by the cast. 64 KB gives 256, while
    // 16384 KB would give 0.
    PutLe16(at + kParamFlashBytes, static_cast<std::uint16_t>(part.flashSizeKB * 4u));
    PutLe16(at + kParamFlashKB, part.flashSizeKB);
    PutLe16(at + kParamSectorCount, part.sectorCount);
    PutLe16(at + kParamSectorSize, part.sectorSize);
    at[kParamAlwaysOne] = 1;
    // eepStart is split: its low 16 bits go here and its high 16 bits go at kParamEepStartHigh
    // further down.
    PutLe16(at + kParamEepStartLow, part.eepStart & 0xFFFF);
    at[kParamSnFlags] = s.snFlags;
    at[kParamSupplyFlags] = s.supplyFlags;
    at[kParamOutputFlags] = s.outputFlags;
    at[kParamTargetFlags] = part.targetFlags;
    at[kParamProgramFlags] = part.programFlags;
    at[kParamFamilyFlags] = part.familyFlags;
    PutLe32(at + kParamFlashStart, part.flashStart);
    at[kParamPowerUpSettle] = s.powerUpSettle;
    at[kParamPowerDownSettle] = s.powerDownSettle;
    at[kParamInsertSettle] = s.insertSettle;
    at[kParamRemoveSettle] = s.removeSettle;
    PutLe16(at + kParamEepStartHigh, part.eepStart >> 16);
    PutLe16(at + kParamCrc, s.crcChecksum);
    PutLe16(at + kParamAcc, s.accChecksum);
    // The reserved words travel in the order 2, 1, 4, 3.
    PutLe16(at + kParamReserved, s.reservedChecksums[1]);
    PutLe16(at + kParamReserved + 2, s.reservedChecksums[0]);
    PutLe16(at + kParamReserved + 4, s.reservedChecksums[3]);
    PutLe16(at + kParamReserved + 6, s.reservedChecksums[2]);
    PutLe16(at + kParamRunTime, s.runTime);
}

void EncodeConfigurationBlock(const RequestPart& part, const RequestSettings& settings,
                              const SerialBlock& serial, const RequestTexts& texts, Random& random,
                              std::span<std::uint8_t, kConfigBlockSize> out) {
    std::uint8_t* block = out.data();
    // Zeroing first leaves gaps and unset fields at 0, and the whole block is rebuilt on each
    // call.
    std::memset(block, 0, kConfigBlockSize);
    std::memcpy(block, kConfigMagic, sizeof kConfigMagic);
    // The block word is drawn before the parameter block's random byte.
    const auto word = static_cast<std::uint16_t>(random.Below(65535));
    // The drawn word lands in the parameter block at kConfigParameterOffset. That block's single
    // random byte is drawn here, between the word and the random field.
    EncodeParameterBlock(part, settings, random, word,
                         out.subspan<kConfigParameterOffset, kParameterBlockSize>());
    // The serial block is laid out as: enable at 0, length at 1, increment little-endian at 2 to
    // 3, word at 4 to 7, start at 8 to 11. The count-limit switch and value have their own
    // offsets.
    std::uint8_t* sn = block + kConfigSerialOffset;
    sn[0] = serial.snEnable;
    sn[1] = serial.snLength;
    PutLe16(sn + 2, serial.snIncrement);
    PutLe32(sn + 4, serial.snWord);
    PutLe32(sn + 8, serial.snStart);
    block[kConfigCountLimitOnOffset] = serial.countLimitOn;
    PutLe32(block + kConfigCountLimitOffset, serial.countLimit);
    std::memcpy(block + kConfigOptionOffset, part.optionArea.data(), kOptionAreaBytes);
    PutText(block + kConfigPartNameOffset, texts.partName, kConfigPartNameWidth);
    PutText(block + kConfigProductOffset, texts.product, kConfigProductWidth);
    // These are kConfigRandomCount more draws, after the two above. Reordering any of the draws
    // changes the bytes a seeded Random yields for each field.
    for (std::size_t i = 0; i < kConfigRandomCount; ++i)
        block[kConfigRandomOffset + i] = random.Byte254();
    // The CRC covers everything before kConfigCrcOffset, so it has to be computed after every
    // field in that range is written.
    PutLe16(block + kConfigCrcOffset, PacketCrc(block, 0, kConfigCrcOffset - 1));
    // Plain byte sum of everything before kConfigSumOffset, for example bytes 0x10, 0x20 and 0xFF
    // sum to 0x12F. It is taken after the CRC is stored, so it includes the CRC bytes if they lie
    // in that range.
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < kConfigSumOffset; ++i)
        sum += block[i];
    PutLe16(block + kConfigSumOffset, sum);
}

std::size_t EncodeCommand(const RequestPart& part, const RequestSettings& settings, Random& random,
                          std::uint8_t code, std::uint16_t param, std::span<std::uint8_t> out) {
    // A short buffer returns 0 before any byte is written.
    if (!Fits(out, kShortRequestLength)) return 0;
    std::uint8_t* p = out.data();
    PutHeader(part, p, code, param, kShortPayload);
    // Word is 0 here. Only the configuration block puts a drawn word into its parameter block.
    EncodeParameterBlock(part, settings, random, 0, ParameterBlockOf(p));
    const std::size_t tail = kHeaderSize + kParameterBlockSize;
    // Zeroes the rest of the payload after the parameter block, kShortPayload -
    // kParameterBlockSize bytes, so no earlier buffer contents travel.
    std::memset(p + tail, 0, kHeaderSize + kShortPayload - tail);
    return Close(p, kShortPayload);
}

std::size_t EncodeConfiguration(const RequestPart& part, const RequestSettings& settings,
                                const SerialBlock& serial, const RequestTexts& texts,
                                Random& random, std::span<std::uint8_t> out) {
    if (!Fits(out, kConfigurationRequestLength)) return 0;
    // Param 0 goes both into the header and into the scrambler keys, so the whole payload is
    // scrambled with the keys that param 0 gives.
    constexpr std::uint16_t param = 0;
    std::uint8_t* p = out.data();
    PutHeader(part, p, cmdDownloadConfig, param, kConfigPayload);
    std::uint8_t* first = p + kHeaderSize;
    EncodeConfigurationBlock(part, settings, serial, texts, random,
                             std::span<std::uint8_t, kConfigBlockSize>(first, kConfigBlockSize));
    // The second copy goes right behind the first. It is copied before scrambling, so both copies
    // start from the same plain block.
    std::memcpy(first + kConfigBlockSize, first, kConfigBlockSize);
    // Scrambles kConfigPayload bytes from the first copy onward, i.e. the whole payload. Close
    // runs afterwards, so the check value covers the scrambled bytes.
    ScrambleConfiguration(first, kConfigPayload, param);
    return Close(p, kConfigPayload);
}

std::size_t EncodeDataBlock(const RequestPart& part, std::uint16_t param,
                            std::span<const std::uint8_t, kBlockSize> data,
                            std::span<std::uint8_t> out) {
    // No parameter block and no random draw here: the data goes out as given, right behind the
    // header.
    if (!Fits(out, kDataBlockRequestLength)) return 0;
    std::uint8_t* p = out.data();
    PutHeader(part, p, cmdDownloadBlock, param, kDataBlockPayload);
    std::memcpy(p + kHeaderSize, data.data(), kBlockSize);
    return Close(p, kDataBlockPayload);
}

std::size_t EncodeProgramBlock(const RequestPart& part, const RequestSettings& settings,
                               Random& random, std::uint8_t code, std::uint16_t param,
                               std::span<const std::uint8_t, kBlockSize> data,
                               std::span<std::uint8_t> out) {
    if (!Fits(out, kProgramBlockRequestLength)) return 0;
    std::uint8_t* p = out.data();
    PutHeader(part, p, code, param, kProgramBlockPayload);
    EncodeParameterBlock(part, settings, random, 0, ParameterBlockOf(p));
    // The data follows the parameter block directly.
    std::memcpy(p + kHeaderSize + kParameterBlockSize, data.data(), kBlockSize);
    return Close(p, kProgramBlockPayload);
}

std::size_t EncodeWriteOptionBytes(const RequestPart& part, const RequestSettings& settings,
                                   Random& random, std::span<std::uint8_t> out) {
    if (!Fits(out, kOptionWriteRequestLength)) return 0;
    std::uint8_t* p = out.data();
    // An execute command, with the sub-command carried in the header's param field.
    PutHeader(part, p, cmdExecute, subWriteOptionBytes, kOptionWritePayload);
    EncodeParameterBlock(part, settings, random, 0, ParameterBlockOf(p));
    // The option area comes from the part: the same bytes the configuration block copies.
    std::memcpy(p + kHeaderSize + kParameterBlockSize, part.optionArea.data(), kOptionAreaBytes);
    return Close(p, kOptionWritePayload);
}

std::size_t EncodeRestart(std::span<std::uint8_t> out) {
    if (!Fits(out, kRestartRequestLength)) return 0;
    std::uint8_t* p = out.data();
    // Header and payload come whole from kRestartPacket. Only the check value is computed, at
    // kHeaderSize + kRestartPayload.
    std::memcpy(p, kRestartPacket, sizeof kRestartPacket);
    return Close(p, kRestartPayload);
}

std::size_t EncodeReadAddress(const RequestPart& part, const RequestSettings& settings,
                              Random& random, std::uint32_t start, std::uint16_t length,
                              std::span<std::uint8_t> out) {
    if (!Fits(out, kReadAddressRequestLength)) return 0;
    std::uint8_t* p = out.data();
    PutHeader(part, p, cmdExecute, subReadAddress, kReadAddressPayload);
    // The parameter block must be written first. Start and length then overwrite part of it at
    // kReadStartOffset and kReadLengthOffset, so reversing the order would lose the range.
    EncodeParameterBlock(part, settings, random, 0, ParameterBlockOf(p));
    PutLe32(p + kReadStartOffset, start);
    PutLe16(p + kReadLengthOffset, length);
    return Close(p, kReadAddressPayload);
}

}  // namespace vexlon
