// The reads of channel 1: the chip's memory into the host's buffers, its option bytes, its
// unique ID and a memory range printed to the information log.
#include <algorithm>
#include <cstring>

#include "channel/block_data.h"
#include "channel/handover.h"
#include "channel/operation.h"
#include "channel/reply_handlers.h"
#include "channel/requests.h"
#include "core/format.h"
#include "host/host.h"
#include "protocol/protocol.h"

namespace vexlon {

namespace {

constexpr std::size_t kOptionDataBytes = 14;  // the option words sit at payload 8..9, 12..13
constexpr std::size_t kUidBytes = 12;
constexpr std::size_t kLineBytes = 16;

// The payload begins right after the frame header in the channel's packet buffer.
const std::uint8_t* Payload(Host& host, int ch) {
    return host.Link(ch).packet.data() + kHeaderSize;
}

// Block n goes to byte 1024 * n of the image; a block beyond the image is dropped, and the last
// one is cut to what fits.
void StoreMainBlock(Host& host, int ch) {
    auto& image = host.images.image;
    const std::size_t offset = std::size_t{1024} * host.ch[ch].BlockPos;
    if (offset >= image.size()) return;
    std::memcpy(image.data() + offset, Payload(host, ch),
                std::min(kBlockSize, image.size() - offset));
}

// The data area read back goes to the NVM buffer, within the part's data area.
void StoreDataBlock(Host& host, int ch) {
    const std::size_t offset = std::size_t{1024} * host.ch[ch].BlockPos;
    const std::size_t limit = DataAreaBytes(host);
    if (offset >= limit) return;
    std::memcpy(host.images.nvm.data() + offset, Payload(host, ch),
                std::min(kBlockSize, limit - offset));
}

void MainFlashRead(Host& host, int ch) {
    ImageStore& img = host.images;
    host.log.ChannelLog(ch, "芯片 ：Main Flash读取成功！");
    // The file bounds are taken from the chip only when no image was loaded, so a loaded file
    // keeps its range.
    if (!img.imageLoaded) {
        img.fileLow = host.chip.flashStart;
        img.fileHigh = host.chip.flashEnd;
        img.imageLoaded = true;
    }
    OnMainFlashRead(host);
}

// Each byte becomes two lowercase hex digits and a space, so 3 bytes give 9 characters.
std::string HexBytes(const std::uint8_t* bytes, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += Format("%02x ", bytes[i]);
    return text;
}

}  // namespace

void ReadFlashReply(Host& host, int ch, std::uint8_t status, std::size_t length) {
    if (!HasReplyData(host, ch, status, length, kBlockSize)) return;
    ChannelState& c = host.ch[ch];
    if (c.Phase == kPhaseMain) {
        StoreMainBlock(host, ch);
        c.BlockPos = static_cast<std::uint16_t>(c.BlockPos + kBlockKB);
        host.GaugeOf(ch).SetProgress(c.BlockPos + 1);
        BlocksDone(host, ch, c.BlockPos, c.BlockTotal);
        if (c.BlockPos >= c.BlockTotal) {
            MainFlashRead(host, ch);
            // A part with no data area ends here; otherwise the phase switches, and the same
            // SendReadNext below asks for the first data-area block.
            if (host.chip.eepSize == 0) {
                EndOperation(host, ch, false);
                return;
            }
            c.BlockPos = 0;
            c.Phase = kPhaseEep;
        }
        SendReadNext(host, ch);
        return;
    }
    // The data phase moves no gauge and publishes no progress; it ends once BlockPos, in KiB,
    // reaches eepSize.
    StoreDataBlock(host, ch);
    c.BlockPos = static_cast<std::uint16_t>(c.BlockPos + kBlockKB);
    if (std::uint32_t{c.BlockPos} * 1024u < host.chip.eepSize) {
        SendReadNext(host, ch);
        return;
    }
    host.log.ChannelLog(ch, "芯片 ：读取EEP数据成功！");
    OnDataAreaRead(host);
    EndOperation(host, ch, false);
}

void ReadOptionBytesReply(Host& host, int ch, std::uint8_t status, std::size_t length) {
    if (ch != 1) {
        // Only channel 1 reads option bytes; elsewhere a success just ends the operation.
        if (IsSuccess(status))
            EndOperation(host, ch, false);
        else
            ReportStatus(host, ch, status);
        return;
    }
    if (!HasReplyData(host, ch, status, length, kOptionDataBytes)) return;
    const std::uint8_t* d = Payload(host, ch);
    // Each option word is printed high byte first: payload bytes 9 then 8, and 13 then 12.
    host.log.ChannelLog(ch, "Read Option Data: " + Format("0x%02x%02x, ", d[9], d[8]) +
                                Format("0x%02x%02x, ", d[13], d[12]));
    EndOperation(host, ch, false);
}

void ReadChipIdReply(Host& host, int ch, std::uint8_t status, std::size_t length) {
    if (!HasReplyData(host, ch, status, length, kUidBytes)) return;
    host.log.ChannelLog(ch, "芯片 ：UID=" + HexBytes(Payload(host, ch), kUidBytes));
    EndOperation(host, ch, false);
}

void ReadAddressReply(Host& host, int ch, std::uint8_t status, std::size_t length) {
    // The reply must carry the whole requested length, since HasReplyData checks it against
    // readLength.
    const std::size_t count = host.readLength;
    if (!HasReplyData(host, ch, status, length, count)) return;
    EndOperation(host, ch, false);
    const std::uint8_t* d = Payload(host, ch);
    // Whole lines of 16 bytes; a length that is not a multiple of 16 ends in a shorter line.
    for (std::size_t at = 0; at < count; at += kLineBytes) {
        // Example: a readLength of 40 prints three lines, at readStart, +16 and +32, the last with
        // 8 bytes.
        const auto address = static_cast<unsigned>(host.readStart + at);
        host.log.AddRaw(Format("0x%08x : ", address) +
                        HexBytes(d + at, std::min(kLineBytes, count - at)));
    }
}

}  // namespace vexlon
