#include "protocol/firmware.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "channel/operation.h"
#include "channel/transport.h"
#include "core/file_path.h"
#include "core/format.h"
#include "core/text_file.h"
#include "host/host.h"
#include "protocol/firmware_marker.h"
#include "protocol/packet_crc.h"

namespace vexlon {

namespace {

// Firmware block request.
constexpr std::size_t kBlockUnits = 512;
constexpr std::size_t kBlockSourceBytes = 2048;
constexpr std::size_t kPadUnits = 520;
constexpr std::size_t kPayloadAt = 8;
constexpr std::uint16_t kBlockPayloadLength = 0x1020;
constexpr std::size_t kBlockCrcAt = kPayloadAt + kBlockPayloadLength;  // 4136
constexpr std::uint32_t kPadWordBound = 65525;

constexpr std::uint8_t kEndRequest[10] = {cmdFirmwareEnd, 0x00, 0x52, 0x53, 0x00,
                                          0x00,           0x02, 0x00, 0x00, 0x00};

constexpr const char* kNoDevice = "No Device is Connected!";
constexpr const char* kSkippedBusy = "Firmware %d Upgrade Skipped: the channel is busy!";
constexpr const char* kFileMissing = "文件\"VexlonRNQ.FWR\"没有找到，请确认！";

std::uint32_t SumBytes(const std::uint8_t* from, std::size_t count) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum += from[i];
    return sum;
}

bool MarkerMatches(const std::uint8_t* file) {
    for (std::size_t i = 0; i < kFwMarkerLength; ++i) {
        // A zero byte stays zero and so never spells a marker character.
        const std::uint8_t b =
            file[i] ? static_cast<std::uint8_t>(file[i] ^ kFirmwareMarkerMask) : 0;
        if (b != static_cast<std::uint8_t>(kFirmwareMarker[i])) return false;
    }
    return true;
}

// Unscrambles bodyBytes (a multiple of 16) from the file's body into out.
void Unscramble(const std::uint8_t* file, std::size_t bodyBytes, std::uint8_t* out) {
    std::array<std::uint8_t, kFwKeyTableSize> key{};
    std::copy_n(file + kFwKeyBytesAt, kFwKeyBytes, key.begin());
    const std::uint8_t* p = file + kFwBodyAt;
    std::size_t t = 0;
    for (std::size_t q = 0; q < bodyBytes; q += 4, p += 4) {
        const std::uint8_t k0 = key[2 * t];
        const std::uint8_t k1 = key[2 * t + 1];
        out[q] = static_cast<std::uint8_t>(p[0] ^ k0);
        out[q + 1] = static_cast<std::uint8_t>(p[1] ^ k1);
        out[q + 2] = static_cast<std::uint8_t>(p[2] ^ k0);
        out[q + 3] = static_cast<std::uint8_t>(p[3] ^ k1);
        t = (t + 2) & 0x7FF;
    }
}

// Reads at most limit + 1 bytes, so that an over-long file shows without reading it all.
bool ReadAtMost(const std::string& path, std::size_t limit, std::vector<std::uint8_t>& bytes,
                std::string& why) {
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    if (!in) {
        why = "cannot be opened";
        return false;
    }
    bytes.resize(limit + 1);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (in.bad()) {
        why = "cannot be read";
        return false;
    }
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return true;
}

}  // namespace

bool DecodeFirmwareFile(const std::uint8_t* file, std::size_t size, FirmwareImage& image,
                        std::string& why) {
    if (size > kFirmwareBufferSize) {
        why = Format("longer than the %u-byte firmware buffer", unsigned(kFirmwareBufferSize));
        return false;
    }
    if (size < kFwBodyAt) {
        why = "shorter than its header";
        return false;
    }
    if (!MarkerMatches(file)) {
        why = "not a programmer firmware file";
        return false;
    }
    const std::uint16_t keyWord = GetLe16(file + kFwKeyWordAt);
    const std::uint32_t end = static_cast<std::uint16_t>(GetLe16(file + kFwEndAt) ^ keyWord);
    const std::size_t bodyLength =
        static_cast<std::uint16_t>(GetLe16(file + kFwBodyLengthAt) ^ keyWord);
    const std::size_t bodyBytes = (bodyLength + 15) & ~std::size_t{15};
    const std::size_t sumAt = kFwBodyAt + bodyBytes + kFwTrailerBytes;
    if (size < sumAt + 4) {
        why = "shorter than its header says";
        return false;
    }
    if (SumBytes(file, sumAt) != GetLe32(file + sumAt)) {
        why = "file sum wrong";
        return false;
    }
    // An end below the start would wrap the block count to tens of thousands of blocks.
    if (end < kFirmwareStart) {
        why = "its end lies below its start";
        return false;
    }
    image.buffer.fill(0);
    std::copy_n(file, size, image.buffer.begin());
    Unscramble(file, bodyBytes, image.buffer.data());
    image.firmwareStart = kFirmwareStart;
    image.firmwareEnd = end;
    image.firmwareValid = true;
    return true;
}

bool ReadFirmwareFile(Host& host, const std::string& path) {
    FirmwareImage& fw = host.firmware;
    fw.firmwareValid = false;
    std::vector<std::uint8_t> bytes;
    std::string why;
    if (ReadAtMost(path, kFirmwareBufferSize, bytes, why) &&
        DecodeFirmwareFile(bytes.data(), bytes.size(), fw, why))
        return true;
    host.log.AddInfoLine(Format("Firmware file \"%s\" refused: %s.", path.c_str(), why.c_str()));
    return false;
}

void DoFirmwareUpgrade1Click(Host& host) {
    std::error_code ec;
    if (!std::filesystem::exists(PathFromUtf8(JoinPath(host.startDirectory, kFirmwareFileName)),
                                 ec)) {
        host.firmware.firmwareValid = false;
        host.dialogs().MessageBox(kFileMissing, BoxIcon::Information, BoxButtons::Ok);
        return;
    }
    bool anyConnected = false;
    for (int ch = 1; ch <= host.ch.ChannelCount; ++ch)
        anyConnected = anyConnected || host.ch[ch].Connected;
    if (!host.firmware.firmwareValid || !anyConnected) {
        host.dialogs().MessageBox(kNoDevice, BoxIcon::Information, BoxButtons::Ok);
        return;
    }
    // The channels connected now, whatever the identification count says. A busy channel is
    // left alone: the late reply of its operation would be taken for block 0's.
    for (int ch = 1; ch <= host.ch.ChannelCount; ++ch) {
        if (!host.ch[ch].Connected) continue;
        if (host.ch[ch].Busy) {
            host.log.AddInfoLine(Format(kSkippedBusy, ch));
            continue;
        }
        host.ch[ch].RxLength = 0;
        StartFirmwareUpgrade(host, ch);
    }
}

void StartFirmwareUpgrade(Host& host, int ch) {
    const FirmwareImage& fw = host.firmware;
    if (!fw.firmwareValid) return;
    ChannelState& c = host.ch[ch];
    c.Connected = 1;
    c.OpCode = opFirmwareUpgrade;
    c.Busy = 1;
    c.TimeoutTicks = kTimeoutUntimed;
    c.BlockPos = 0;
    c.BlockTotal = static_cast<std::uint16_t>(((fw.firmwareEnd - fw.firmwareStart) >> 10) + 1);
    Gauge& g = host.GaugeOf(ch);
    g.SetMax(c.BlockTotal);
    g.SetProgress(2);
    g.red = false;
    host.ChannelActivity();
    host.log.AddInfoLine(Format("开始升级编程器%d固件......", ch));
    SendFirmwareBlock(host, ch, 0);
}

void SendFirmwareBlock(Host& host, int ch, std::uint16_t block) {
    std::uint8_t* p = host.Link(ch).packet.data();
    Random& random = host.random();
    const std::uint16_t pad = static_cast<std::uint16_t>(random.Below(kPadWordBound));
    const std::uint8_t padLow = static_cast<std::uint8_t>(pad);
    const std::uint8_t padHigh = static_cast<std::uint8_t>(pad >> 8);
    p[0] = cmdFirmwareBlock;
    p[1] = static_cast<std::uint8_t>(4 * block);
    PutLe16(p + 2, pad);
    p[4] = random.Byte254();
    p[5] = random.Byte254();
    PutLe16(p + 6, kBlockPayloadLength);

    std::uint8_t* units = p + kPayloadAt;
    const std::uint8_t* source =
        host.firmware.buffer.data() + (kBlockSourceBytes * block) % kFirmwareBufferSize;
    for (std::size_t i = 0; i < kBlockUnits; ++i) {
        units[4 * i] = static_cast<std::uint8_t>(source[4 * i] ^ padLow);
        units[4 * i + 1] = static_cast<std::uint8_t>(source[4 * i + 1] ^ padHigh);
        units[4 * i + 2] = static_cast<std::uint8_t>(source[4 * i + 2] ^ padLow);
        units[4 * i + 3] = 0;
    }
    std::uint8_t* padUnits = units + kBlockSourceBytes;
    for (std::size_t i = 0; i < kPadUnits; ++i) {
        padUnits[4 * i] = random.Byte254();
        padUnits[4 * i + 1] = random.Byte254();
        padUnits[4 * i + 2] = random.Byte254();
        padUnits[4 * i + 3] = 0;
    }
    for (std::size_t i = 0; i < kBlockSourceBytes; ++i)
        units[i] ^= padUnits[i];
    PutLe16(p + kBlockCrcAt, PacketCrc(p, 0, kBlockCrcAt - 1));
    WritePacket(host, ch, kBlockCrcAt + 2);
}

void SendFirmwareEnd(Host& host, int ch) {
    std::uint8_t* p = host.Link(ch).packet.data();
    std::copy(std::begin(kEndRequest), std::end(kEndRequest), p);
    PutLe16(p + sizeof kEndRequest, PacketCrc(p, 0, sizeof kEndRequest - 1));
    WritePacket(host, ch, sizeof kEndRequest + 2);
}

void FirmwareReply(Host& host, int ch, std::uint8_t status) {
    // A unit that refuses a block is not sent the rest.
    if (!IsSuccess(status)) {
        ReportStatus(host, ch, status);
        return;
    }
    ChannelState& c = host.ch[ch];
    Gauge& g = host.GaugeOf(ch);
    g.SetProgress(g.progress + 1);
    ++c.BlockPos;
    if (c.BlockPos < c.BlockTotal) {
        SendFirmwareBlock(host, ch, c.BlockPos);
        return;
    }
    SendFirmwareEnd(host, ch);
    host.log.AddInfoLine(Format("Firmware %d Upgrade Completed!", ch));
    EndOperation(host, ch, false);
}

}  // namespace vexlon
