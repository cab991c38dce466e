#include "channel/requests.h"

#include <algorithm>
#include <cstring>

#include "channel/block_data.h"
#include "channel/transport.h"
#include "host/host.h"
#include "protocol/packet_crc.h"
#include "protocol/protocol.h"

namespace vexlon {

namespace {

std::uint8_t* Packet(Host& host, int ch) {
    return host.Link(ch).packet.data();
}

void PutHeader(Host& host, std::uint8_t* p, std::uint8_t code, std::uint16_t param,
               std::uint16_t payload) {
    p[0] = code;
    PutLe16(p + 1, param);
    p[3] = host.chip.modelCode;
    p[4] = host.chip.familyCode;
    p[5] = host.chip.chipIndex;
    PutLe16(p + 6, payload);
}

// Check value behind the payload, then frame and write.
void Finish(Host& host, int ch, std::uint16_t payload) {
    std::uint8_t* p = Packet(host, ch);
    const std::size_t end = kHeaderSize + payload;
    PutLe16(p + end, PacketCrc(p, 0, end - 1));
    WritePacket(host, ch, end + kCheckSize);
}

// A data block request: 4096 bytes, no parameter block; fill writes them at the pointer.
template <typename Fill>
void SendDataBlock(Host& host, int ch, std::uint16_t param, Fill fill) {
    std::uint8_t* p = Packet(host, ch);
    PutHeader(host, p, cmdDownloadBlock, param, kDataBlockPayload);
    fill(p + kHeaderSize);
    Finish(host, ch, kDataBlockPayload);
}

}  // namespace

void PutText(std::uint8_t* at, const std::string& text, std::size_t width) {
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
    const auto k0 = static_cast<std::uint8_t>(((param & 0xFF) ^ kScramblerS0) | 0x80);
    const auto k1 = static_cast<std::uint8_t>(((param >> 8) ^ kScramblerS1) | 0x80);
    for (std::size_t i = 0; i + 1 < count; i += 2) {
        bytes[i] ^= k0;
        bytes[i + 1] ^= k1;
    }
}

void BuildParameterBlock(Host& host, std::uint8_t* at, std::uint16_t word) {
    const SelectedChip& chip = host.chip;
    const ProgSettings& s = host.settings;
    const ImageStore& img = host.images;
    std::memset(at, 0, kParameterBlockSize);
    at[3] = chip.modelCode;
    at[4] = chip.familyCode;
    at[5] = chip.chipIndex;
    at[6] = host.random().Byte254();
    at[7] = s.autoDetect;
    PutLe16(at + 10, word);
    // The flash size in bytes, written as KB x 4 in bytes 17..18 (a multiple of 256).
    PutLe16(at + 17, static_cast<std::uint16_t>(chip.flashSizeKB * 4u));
    PutLe16(at + 20, chip.flashSizeKB);
    PutLe16(at + 22, chip.sectorCount);
    PutLe16(at + 24, chip.sectorSize);
    at[29] = 1;
    PutLe16(at + 30, chip.eepStart & 0xFFFF);
    at[32] = s.snFlags;
    at[33] = s.supplyFlags;
    at[34] = s.outputFlags;
    at[35] = chip.targetFlags;
    at[36] = chip.programFlags;
    at[37] = chip.familyFlags;
    PutLe32(at + 38, chip.flashStart);
    at[42] = s.powerUpSettle;
    at[43] = s.powerDownSettle;
    at[44] = s.insertSettle;
    at[45] = s.removeSettle;
    PutLe16(at + 46, chip.eepStart >> 16);
    PutLe16(at + 48, img.crcChecksum);
    PutLe16(at + 50, img.accChecksum);
    // The reserved words travel in the order 2, 1, 4, 3.
    PutLe16(at + 52, host.reservedChecksums[1]);
    PutLe16(at + 54, host.reservedChecksums[0]);
    PutLe16(at + 56, host.reservedChecksums[3]);
    PutLe16(at + 58, host.reservedChecksums[2]);
    PutLe16(at + 62, s.runTime);
}

void BuildConfigurationBlock(Host& host, std::uint8_t* block) {
    const SerialNumberSettings& sn = host.sn;
    const ProgSettings& s = host.settings;
    std::memset(block, 0, kConfigBlockSize);
    std::memcpy(block, kConfigMagic, sizeof kConfigMagic);
    BuildParameterBlock(host, block + kConfigParameterOffset,
                        static_cast<std::uint16_t>(host.random().Below(65535)));
    std::uint8_t* serial = block + kConfigSerialOffset;
    serial[0] = sn.snEnable;
    serial[1] = sn.snLength;
    PutLe16(serial + 2, sn.snIncrement);
    PutLe32(serial + 4, sn.snWord);
    PutLe32(serial + 8, sn.snStart);
    block[84] = s.countLimitOn;
    PutLe32(block + 86, s.countLimit);
    std::memcpy(block + kConfigOptionOffset, host.chip.optionArea.data(), kOptionAreaSize);
    PutText(block + kConfigPartNameOffset, host.form.MCUNameEdit.text, kConfigPartNameWidth);
    PutText(block + kConfigProductOffset, host.form.ProductEdit.text, kConfigProductWidth);
    for (std::size_t i = 0; i < kConfigRandomCount; ++i)
        block[kConfigRandomOffset + i] = host.random().Byte254();
    PutLe16(block + kConfigCrcOffset, PacketCrc(block, 0, kConfigCrcOffset - 1));
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < kConfigSumOffset; ++i)
        sum += block[i];
    PutLe16(block + kConfigSumOffset, sum);
}

void SendCommand(Host& host, int ch, std::uint8_t code, std::uint16_t param) {
    std::uint8_t* p = Packet(host, ch);
    PutHeader(host, p, code, param, kShortPayload);
    BuildParameterBlock(host, p + kHeaderSize, 0);
    const std::size_t tail = kHeaderSize + kParameterBlockSize;
    std::memset(p + tail, 0, kHeaderSize + kShortPayload - tail);
    Finish(host, ch, kShortPayload);
}

void SendReadNext(Host& host, int ch) {
    const ChannelState& c = host.ch[ch];
    SendCommand(host, ch, c.Phase == kPhaseMain ? cmdReadMain : cmdReadEep, c.BlockPos);
}

void SendDownloadNext(Host& host, int ch) {
    const ChannelState& c = host.ch[ch];
    if (c.Phase == kPhaseMain) {
        SendConfiguration(host, ch);
        return;
    }
    SendDataBlock(host, ch, c.BlockPos, [&](std::uint8_t* data) {
        CopyMainBlock(host, std::size_t{1024} * c.BlockPos, data);
    });
}

void SendConfiguration(Host& host, int ch) {
    constexpr std::uint16_t param = 0;
    std::uint8_t* p = Packet(host, ch);
    PutHeader(host, p, cmdDownloadConfig, param, kConfigPayload);
    std::uint8_t* first = p + kHeaderSize;
    BuildConfigurationBlock(host, first);
    std::memcpy(first + kConfigBlockSize, first, kConfigBlockSize);
    ScrambleConfiguration(first, kConfigPayload, param);
    Finish(host, ch, kConfigPayload);
}

void SendEepBlock(Host& host, int ch, std::uint16_t param) {
    // The position within the data area; the parameter itself places the block behind the main
    // image in the unit's memory.
    const std::uint16_t kb = static_cast<std::uint16_t>(param - host.ch[ch].BlockTotal);
    SendDataBlock(host, ch, param,
                  [&](std::uint8_t* data) { CopyDataBlock(host, std::size_t{1024} * kb, data); });
}

void SendProgramNext(Host& host, int ch) {
    const ChannelState& c = host.ch[ch];
    const bool main = c.Phase == kPhaseMain;
    std::uint8_t* p = Packet(host, ch);
    PutHeader(host, p, main ? cmdProgramMain : cmdProgramEep, c.BlockPos, kProgramBlockPayload);
    BuildParameterBlock(host, p + kHeaderSize, 0);
    std::uint8_t* data = p + kHeaderSize + kParameterBlockSize;
    const std::size_t offset = std::size_t{1024} * (c.BlockPos & 0xFFFu);
    if (main)
        CopyMainBlock(host, offset, data);
    else
        CopyDataBlock(host, offset, data);
    Finish(host, ch, kProgramBlockPayload);
}

void SendWriteOptionBytes(Host& host, int ch) {
    std::uint8_t* p = Packet(host, ch);
    PutHeader(host, p, cmdExecute, subWriteOptionBytes, kOptionWritePayload);
    BuildParameterBlock(host, p + kHeaderSize, 0);
    std::memcpy(p + kHeaderSize + kParameterBlockSize, host.chip.optionArea.data(),
                kOptionAreaSize);
    Finish(host, ch, kOptionWritePayload);
}

void SendRestart(Host& host, int ch) {
    std::uint8_t* p = Packet(host, ch);
    std::memcpy(p, kRestartPacket, sizeof kRestartPacket);
    Finish(host, ch, kRestartPayload);
}

void SendReadAddress(Host& host) {
    constexpr int ch = 1;
    std::uint8_t* p = Packet(host, ch);
    PutHeader(host, p, cmdExecute, subReadAddress, kReadAddressPayload);
    BuildParameterBlock(host, p + kHeaderSize, 0);
    PutLe32(p + kReadStartOffset, host.readStart);
    PutLe16(p + kReadLengthOffset, host.readLength);
    Finish(host, ch, kReadAddressPayload);
}

}  // namespace vexlon
