// Verification: every block read back is compared with what was programmed, the main area with
// the image buffer and the data area with the NVM buffer. A difference is shown to the operator
// and fails the operation.
#include <algorithm>
#include <array>
#include <cstring>

#include "channel/block_data.h"
#include "channel/operation.h"
#include "channel/reply_handlers.h"
#include "channel/requests.h"
#include "core/format.h"
#include "host/host.h"
#include "protocol/protocol.h"

namespace vexlon {

namespace {

constexpr std::uint16_t kOptionBytesTicks = 500;
constexpr std::size_t kRow = 16;

struct Comparison {
    std::uint8_t op;               // the operation the block was read for
    const std::uint8_t* chip;      // the block read back
    const std::uint8_t* expected;  // what it must hold
    std::size_t count;             // bytes to compare from the block's start
    std::uint32_t address;         // shown for the block's first byte
    const char* text;              // mismatch text: channel, address, expected, chip
};

// The line goes on while a box is open: the operation may end meanwhile (timed out, abandoned).
bool StillRunning(const Host& host, int ch, std::uint8_t op) {
    return host.ch[ch].Busy && host.ch[ch].OpCode == op;
}

// Shows a box for each difference of the first row that has one; Yes goes on with that row,
// Abort stops at once, and so does an operation that ended while the box was open. The row is
// copied first: while the box is open the channel's packet buffer may be reused.
bool Compare(Host& host, int ch, const Comparison& c) {
    for (std::size_t at = 0; at < c.count; at += kRow) {
        const std::size_t n = std::min(kRow, c.count - at);
        if (std::memcmp(c.chip + at, c.expected + at, n) == 0) continue;
        std::array<std::uint8_t, kRow> chipRow{};
        std::array<std::uint8_t, kRow> wantRow{};
        std::memcpy(chipRow.data(), c.chip + at, n);
        std::memcpy(wantRow.data(), c.expected + at, n);
        for (std::size_t col = 0; col < n; ++col) {
            if (chipRow[col] == wantRow[col]) continue;
            const auto address = static_cast<unsigned>(c.address + at + col);
            const BoxAnswer answer =
                host.dialogs().MessageBox(Format(c.text, ch, address, wantRow[col], chipRow[col]),
                                          BoxIcon::Error, BoxButtons::YesAbort);
            if (answer == BoxAnswer::Abort || !StillRunning(host, ch, c.op)) return false;
        }
        return false;
    }
    return true;
}

bool CompareMain(Host& host, int ch, const std::uint8_t* chip) {
    const std::size_t offset = std::size_t{1024} * host.ch[ch].BlockPos;
    const auto& image = host.images.image;
    std::array<std::uint8_t, kBlockSize> padded;
    const std::uint8_t* expected = image.data() + std::min(offset, image.size());
    if (offset + kBlockSize > image.size()) {
        CopyMainBlock(host, offset, padded.data());
        expected = padded.data();
    }
    const auto address = static_cast<std::uint32_t>(host.chip.flashStart + offset);
    return Compare(host, ch,
                   {host.ch[ch].OpCode, chip, expected, kBlockSize, address,
                    "Chip %d: Buffer Address 0x%08x = 0x%02x, Chip = 0x%02x"});
}

// Only the part's data area is compared; the rest of the block is not the chip's.
bool CompareDataArea(Host& host, int ch, const std::uint8_t* chip) {
    const std::size_t offset = std::size_t{1024} * host.ch[ch].BlockPos;
    const std::size_t size = host.chip.eepSize;
    const std::size_t count = offset < size ? std::min(size - offset, kBlockSize) : 0;
    std::array<std::uint8_t, kBlockSize> expected;
    CopyDataBlock(host, offset, expected.data());
    return Compare(
        host, ch,
        {host.ch[ch].OpCode, chip, expected.data(), count, static_cast<std::uint32_t>(offset),
         "Chip %d:Buffer Address 0x%08x = 0x%02x, Chip = 0x%02x"});
}

void VerifyEnd(Host& host, int ch) {
    if (!host.ch[ch].AutoChain) {
        EndOperation(host, ch, false);
        return;
    }
    if (host.settings.writeOptionBytes != 1) {
        CompleteAutoRun(host, ch);
        return;
    }
    host.log.ChannelLog(ch, "芯片 ：写Option Byte......");
    host.ch[ch].OpCode = opWriteOptionBytes;
    BeginOperation(host, ch, kOptionBytesTicks, host.chip.flashSizeKB);
    SendWriteOptionBytes(host, ch);
}

void MainBlockVerified(Host& host, int ch) {
    ChannelState& c = host.ch[ch];
    c.BlockPos = static_cast<std::uint16_t>(c.BlockPos + kBlockKB);
    host.GaugeOf(ch).SetProgress(c.BlockPos + 1);
    BlocksDone(host, ch, c.BlockPos, c.BlockTotal);
    if (c.BlockPos < c.BlockTotal) {
        SendReadNext(host, ch);
        return;
    }
    c.BlockPos = 0;
    host.log.ChannelLog(ch, "芯片 ：Flash数据校验成功！");
    if (host.chip.eepSize == 0 || !host.settings.eepWriteAllowed) {
        VerifyEnd(host, ch);
        return;
    }
    c.Phase = kPhaseEep;
    c.BlockPos = 0;
    Gauge& g = host.GaugeOf(ch);
    g.SetMax(host.chip.eepSize / 1024);
    g.SetProgress(3);
    host.log.ChannelLog(ch, "芯片 ：开始EEP数据校验......");
    SendReadNext(host, ch);
}

void DataBlockVerified(Host& host, int ch) {
    ChannelState& c = host.ch[ch];
    c.BlockPos = static_cast<std::uint16_t>(c.BlockPos + kBlockKB);
    host.GaugeOf(ch).SetProgress(c.BlockPos + 3);
    BlocksDone(host, ch, c.BlockPos, host.chip.eepSize / 1024);
    if (c.BlockPos < host.chip.eepSize / 1024) {
        SendReadNext(host, ch);
        return;
    }
    host.log.ChannelLog(ch, "芯片 ：EEP数据校验成功！");
    VerifyEnd(host, ch);
}

}  // namespace

void VerifyReply(Host& host, int ch, std::uint8_t status, std::size_t length) {
    if (!HasReplyData(host, ch, status, length, kBlockSize)) return;
    const std::uint8_t* chip = host.Link(ch).packet.data() + kHeaderSize;
    const bool main = host.ch[ch].Phase == kPhaseMain;
    const std::uint8_t op = host.ch[ch].OpCode;
    if (!(main ? CompareMain(host, ch, chip) : CompareDataArea(host, ch, chip))) {
        // An operation that ended while its box was open has had its one end already.
        if (StillRunning(host, ch, op)) ReportStatus(host, ch, kStatusVerifyMismatch);
        return;
    }
    if (main)
        MainBlockVerified(host, ch);
    else
        DataBlockVerified(host, ch);
}

}  // namespace vexlon
