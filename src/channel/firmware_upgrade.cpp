/*
 * Loads the firmware file into host.firmware and sends it to the programmer units one block per
 * reply. ReadFirmwareFile must have left firmwareValid set before the menu action can start
 * anything. The menu action starts StartFirmwareUpgrade on each connected idle channel, which
 * sends block 0. Each success reply that reaches FirmwareReply sends the next block until
 * BlockTotal blocks are acknowledged, then sends the end packet and ends the operation. Channel
 * state, the gauge and the outcome record are shared with the other operations through Host.
 */
#include "channel/firmware_upgrade.h"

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
#include "protocol/firmware.h"
#include "protocol/firmware_marker.h"

namespace vexlon {

namespace {

constexpr const char* kNoDevice = "No Device is Connected!";
constexpr const char* kSkippedBusy = "Firmware %d Upgrade Skipped: the channel is busy!";
constexpr const char* kFileMissing = "文件\"VexlonRNQ.FWR\"没有找到，请确认！";

// Reads at most limit + 1 bytes, so that an over-long file shows without reading it all.
bool ReadAtMost(const std::string& path, std::size_t limit, std::vector<std::uint8_t>& bytes,
                std::string& why) {
    // A file that cannot be opened leaves bytes untouched and is reported through why.
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    if (!in) {
        why = "cannot be opened";
        return false;
    }
    bytes.resize(limit + 1);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Reaching end of file early sets only eof and fail, not bad, so a short file still succeeds,
    // and gcount below gives its true length.
    if (in.bad()) {
        why = "cannot be read";
        return false;
    }
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return true;
}

}  // namespace

bool ReadFirmwareFile(Host& host, const std::string& path) {
    FirmwareImage& fw = host.firmware;
    // Cleared first, so that any refusal below leaves the image marked invalid.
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
    // Only existence is checked here; a file missing now also invalidates whatever image was read
    // earlier.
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
        // Drops any received bytes still held for the channel, so that the reply to block 0 is not
        // mixed with older input.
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
    // Its end is told as the upgrade's own, not with what the channel's last operation left.
    host.ch.OutcomeOf(ch) = OperationOutcome{};
    host.ch.RunningCommand(ch) = CommandId::FirmwareUpgrade;
    c.Busy = 1;
    // The same untimed marker BeginOperation uses for block-driven operations; progress comes only
    // from the replies.
    c.TimeoutTicks = kTimeoutUntimed;
    c.BlockPos = 0;
    // One block per started KiB of the image: with firmwareStart 0x0000 and firmwareEnd 0x3FFF,
    // (0x3FFF >> 10) + 1 = 16 blocks.
    c.BlockTotal = static_cast<std::uint16_t>(((fw.firmwareEnd - fw.firmwareStart) >> 10) + 1);
    Gauge& g = host.GaugeOf(ch);
    g.SetMax(c.BlockTotal);
    // Starts at 2, as BeginOperation does, and FirmwareReply adds 1 for each accepted block.
    g.SetProgress(2);
    g.red = false;
    host.ChannelActivity();
    host.log.AddInfoLine(Format("开始升级编程器%d固件......", ch));
    SendFirmwareBlock(host, ch, 0);
}

void SendFirmwareBlock(Host& host, int ch, std::uint16_t block) {
    // The encoder writes the block into the channel's packet buffer, and its result is handed to
    // WritePacket.
    WritePacket(
        host, ch,
        EncodeFirmwareBlock(host.Link(ch).packet.data(), host.firmware, block, host.random()));
}

void SendFirmwareEnd(Host& host, int ch) {
    WritePacket(host, ch, EncodeFirmwareEnd(host.Link(ch).packet.data()));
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
    // Here BlockPos counts blocks, not KiB, so it is the block number that SendFirmwareBlock
    // takes.
    ++c.BlockPos;
    BlocksDone(host, ch, c.BlockPos, c.BlockTotal);
    if (c.BlockPos < c.BlockTotal) {
        SendFirmwareBlock(host, ch, c.BlockPos);
        return;
    }
    // The operation ends right after the end packet goes out; with OpCode back to idle, a reply to
    // that packet only clears Busy in DispatchReply.
    SendFirmwareEnd(host, ch);
    host.log.AddInfoLine(Format("Firmware %d Upgrade Completed!", ch));
    EndOperation(host, ch, false);
}

}  // namespace vexlon
