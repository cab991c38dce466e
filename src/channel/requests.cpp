/*
 * Turns the host's current state into outgoing requests. Four helpers take a fresh snapshot for
 * each request: the selected chip goes into a RequestPart, the programming settings and image
 * checksums into RequestSettings, the serial-number settings and count limit into a SerialBlock,
 * and two form texts into RequestTexts. Each sender passes these, plus host.random() where the
 * encoder takes it, to an encoder. The encoder writes into the channel's packet buffer and returns
 * the length, which WritePacket frames and writes. The channel's Phase and BlockPos choose the
 * command and the block a sender carries.
 */
#include "channel/requests.h"

#include <algorithm>
#include <array>

#include "channel/block_data.h"
#include "channel/transport.h"
#include "host/host.h"
#include "protocol/link_buffers.h"
#include "protocol/protocol.h"

namespace vexlon {

// Every encoder writes into the channel's packet buffer, so that buffer must hold at least a full
// program-block request, or the build fails.
static_assert(kPacketBufferSize >= kProgramBlockRequestLength);

namespace {

// The values are taken afresh for every request, so a request always carries what the operator
// has set at the moment it goes out.
RequestPart RequestPartOf(const Host& host) {
    const SelectedChip& chip = host.chip;
    RequestPart part{.modelCode = chip.modelCode,
                     .familyCode = chip.familyCode,
                     .chipIndex = chip.chipIndex,
                     .flashSizeKB = chip.flashSizeKB,
                     .sectorCount = chip.sectorCount,
                     .sectorSize = chip.sectorSize,
                     .eepStart = chip.eepStart,
                     .flashStart = chip.flashStart,
                     .targetFlags = chip.targetFlags,
                     .programFlags = chip.programFlags,
                     .familyFlags = chip.familyFlags};
    // The option area is copied element by element into the part's own array, which must be at
    // least as long as the chip's.
    std::copy(chip.optionArea.begin(), chip.optionArea.end(), part.optionArea.begin());
    return part;
}

// The two checksums come from the loaded images and the reserved ones from the host, not from the
// operator settings.
RequestSettings RequestSettingsOf(const Host& host) {
    const ProgSettings& s = host.settings;
    return {.autoDetect = s.autoDetect,
            .snFlags = s.snFlags,
            .supplyFlags = s.supplyFlags,
            .outputFlags = s.outputFlags,
            .powerUpSettle = s.powerUpSettle,
            .powerDownSettle = s.powerDownSettle,
            .insertSettle = s.insertSettle,
            .removeSettle = s.removeSettle,
            .runTime = s.runTime,
            .crcChecksum = host.images.crcChecksum,
            .accChecksum = host.images.accChecksum,
            .reservedChecksums = host.reservedChecksums};
}

// The count limit is kept in the programming settings but is sent along with the serial-number
// fields.
SerialBlock SerialBlockOf(const Host& host) {
    const SerialNumberSettings& sn = host.sn;
    return {.snEnable = sn.snEnable,
            .snLength = sn.snLength,
            .snIncrement = sn.snIncrement,
            .snWord = sn.snWord,
            .snStart = sn.snStart,
            .countLimitOn = host.settings.countLimitOn,
            .countLimit = host.settings.countLimit};
}

// The texts stay in the form; the views live only while one request is encoded.
RequestTexts RequestTextsOf(const Host& host) {
    return {.partName = host.form.MCUNameEdit.text, .product = host.form.ProductEdit.text};
}

// Every encoder gets the whole packet buffer and returns how many bytes it filled, which is the
// length WritePacket frames.
std::span<std::uint8_t> Packet(Host& host, int ch) {
    return host.Link(ch).packet;
}

}  // namespace

// The span is built from the raw pointer without a check, so the caller must supply
// kParameterBlockSize writable bytes at `at`.
void BuildParameterBlock(Host& host, std::uint8_t* at, std::uint16_t word) {
    EncodeParameterBlock(RequestPartOf(host), RequestSettingsOf(host), host.random(), word,
                         std::span<std::uint8_t, kParameterBlockSize>(at, kParameterBlockSize));
}

void BuildConfigurationBlock(Host& host, std::uint8_t* block) {
    EncodeConfigurationBlock(RequestPartOf(host), RequestSettingsOf(host), SerialBlockOf(host),
                             RequestTextsOf(host), host.random(),
                             std::span<std::uint8_t, kConfigBlockSize>(block, kConfigBlockSize));
}

void SendCommand(Host& host, int ch, std::uint8_t code, std::uint16_t param) {
    WritePacket(host, ch,
                EncodeCommand(RequestPartOf(host), RequestSettingsOf(host), host.random(), code,
                              param, Packet(host, ch)));
}

void SendReadNext(Host& host, int ch) {
    const ChannelState& c = host.ch[ch];
    // BlockPos counts KB and goes out unchanged as the command parameter.
    SendCommand(host, ch, c.Phase == kPhaseMain ? cmdReadMain : cmdReadEep, c.BlockPos);
}

void SendDownloadNext(Host& host, int ch) {
    const ChannelState& c = host.ch[ch];
    // Outside the main phase the block still comes from the main image: BlockPos 4 copies from
    // byte offset 4 * 1024 = 4096.
    if (c.Phase == kPhaseMain) {
        SendConfiguration(host, ch);
        return;
    }
    std::array<std::uint8_t, kBlockSize> data;
    CopyMainBlock(host, std::size_t{1024} * c.BlockPos, data.data());
    WritePacket(host, ch, EncodeDataBlock(RequestPartOf(host), c.BlockPos, data, Packet(host, ch)));
}

void SendConfiguration(Host& host, int ch) {
    WritePacket(
        host, ch,
        EncodeConfiguration(RequestPartOf(host), RequestSettingsOf(host), SerialBlockOf(host),
                            RequestTextsOf(host), host.random(), Packet(host, ch)));
}

void SendEepBlock(Host& host, int ch, std::uint16_t param) {
    // The position within the data area; the parameter itself places the block behind the main
    // image in the unit's memory.
    const std::uint16_t kb = static_cast<std::uint16_t>(param - host.ch[ch].BlockTotal);
    std::array<std::uint8_t, kBlockSize> data;
    CopyDataBlock(host, std::size_t{1024} * kb, data.data());
    WritePacket(host, ch, EncodeDataBlock(RequestPartOf(host), param, data, Packet(host, ch)));
}

void SendProgramNext(Host& host, int ch) {
    const ChannelState& c = host.ch[ch];
    const bool main = c.Phase == kPhaseMain;
    // Only the low 12 bits of BlockPos pick the offset, while the whole BlockPos goes out as the
    // block word: BlockPos 0x1004 reads from offset 4 * 1024 = 4096 and sends 0x1004.
    const std::size_t offset = std::size_t{1024} * (c.BlockPos & 0xFFFu);
    std::array<std::uint8_t, kBlockSize> data;
    if (main)
        CopyMainBlock(host, offset, data.data());
    else
        CopyDataBlock(host, offset, data.data());
    WritePacket(host, ch,
                EncodeProgramBlock(RequestPartOf(host), RequestSettingsOf(host), host.random(),
                                   main ? cmdProgramMain : cmdProgramEep, c.BlockPos, data,
                                   Packet(host, ch)));
}

void SendWriteOptionBytes(Host& host, int ch) {
    WritePacket(host, ch,
                EncodeWriteOptionBytes(RequestPartOf(host), RequestSettingsOf(host), host.random(),
                                       Packet(host, ch)));
}

void SendRestart(Host& host, int ch) {
    WritePacket(host, ch, EncodeRestart(Packet(host, ch)));
}

void SendReadAddress(Host& host) {
    // Address reads always go through channel 1, over the range held in readStart and readLength.
    constexpr int ch = 1;
    WritePacket(host, ch,
                EncodeReadAddress(RequestPartOf(host), RequestSettingsOf(host), host.random(),
                                  host.readStart, host.readLength, Packet(host, ch)));
}

}  // namespace vexlon
