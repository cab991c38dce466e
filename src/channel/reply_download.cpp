// Download: the configuration, the main-area blocks and, when the data area may be written,
// its blocks behind them; then the unit is restarted to take over the job.
#include "channel/operation.h"
#include "channel/reply_handlers.h"
#include "channel/requests.h"
#include "host/host.h"
#include "protocol/protocol.h"

namespace vexlon {

namespace {

// The operation is ended before the restart goes out, so the channel is already idle when the unit
// restarts.
void DownloadDone(Host& host, int ch) {
    EndOperation(host, ch, false);
    host.log.ChannelLog(ch, "数据下载成功！");
    SendRestart(host, ch);
}

void MainBlockDone(Host& host, int ch) {
    ChannelState& c = host.ch[ch];
    // BlockPos counts KiB; the gauge is one step ahead because its first step was the
    // configuration reply.
    c.BlockPos = static_cast<std::uint16_t>(c.BlockPos + kBlockKB);
    host.GaugeOf(ch).SetProgress(c.BlockPos + 1);
    BlocksDone(host, ch, c.BlockPos, c.BlockTotal);
    if (c.BlockPos < c.BlockTotal) {
        SendDownloadNext(host, ch);
    } else if (host.settings.eepWriteAllowed) {
        c.Phase = kPhaseEep;
        c.BlockPos = 0;
        host.log.ChannelLog(ch, "Mian Flash下载完成,开始下载EEP数据......");
        // Data-area blocks are numbered after the main area, at BlockTotal + BlockPos, so the
        // first one goes out as block number BlockTotal.
        SendEepBlock(host, ch, static_cast<std::uint16_t>(c.BlockTotal + c.BlockPos));
    } else {
        DownloadDone(host, ch);
    }
}

void DataBlockDone(Host& host, int ch) {
    ChannelState& c = host.ch[ch];
    c.BlockPos = static_cast<std::uint16_t>(c.BlockPos + kBlockKB);
    const std::uint16_t total = c.BlockTotal;
    const std::uint16_t pos = c.BlockPos;
    // Another block is sent while the new offset is still inside the data area: with eepSize 2048,
    // BlockPos 1 gives 1024 and sends more, while BlockPos 2 gives 2048 and finishes.
    if (std::uint32_t{pos} * 1024u < host.chip.eepSize)
        SendEepBlock(host, ch, static_cast<std::uint16_t>(total + pos));
    else
        DownloadDone(host, ch);
    host.GaugeOf(ch).SetProgress(total + pos + 1);
    BlocksDone(host, ch, pos, host.chip.eepSize / 1024);
}

}  // namespace

void DownloadReply(Host& host, int ch, std::uint8_t status) {
    if (!IsSuccess(status)) {
        ReportStatus(host, ch, status);
        return;
    }
    ChannelState& c = host.ch[ch];
    switch (c.Phase) {
        case kPhaseMain:  // the configuration was taken
            c.BlockPos = 0;
            c.Phase = kPhaseDownloadBlocks;
            SendDownloadNext(host, ch);
            // The accepted configuration counts as the gauge's first step.
            host.GaugeOf(ch).SetProgress(1);
            break;
        case kPhaseDownloadBlocks:
            MainBlockDone(host, ch);
            break;
        default:
            DataBlockDone(host, ch);
            break;
    }
}

}  // namespace vexlon
