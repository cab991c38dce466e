// Programming: the main-area blocks, then the data-area blocks when the data area may be
// written; in an automatic run verification follows.
#include "channel/operation.h"
#include "channel/reply_handlers.h"
#include "channel/requests.h"
#include "host/host.h"
#include "protocol/protocol.h"

namespace vexlon {

namespace {

void Programmed(Host& host, int ch) {
    host.log.ChannelLog(ch, "芯片 ：编程操作成功！");
    if (!host.ch[ch].AutoChain) {
        EndOperation(host, ch, false);
        return;
    }
    host.log.ChannelLog(ch, "芯片 ：开始Flash数据校验......");
    host.ch[ch].OpCode = opVerify;
    BeginOperation(host, ch, 0, host.chip.flashSizeKB);
    SendReadNext(host, ch);
}

void EnterDataArea(Host& host, int ch) {
    ChannelState& c = host.ch[ch];
    c.Phase = kPhaseEep;
    c.TimeoutTicks = kTimeoutEepPhase;
    // Whole KiB blocks, rounded up: an eepSize of 1500 gives (1500 + 1023) / 1024 = 2 blocks.
    c.BlockTotal = static_cast<std::uint16_t>((host.chip.eepSize + 1023u) / 1024u);
    host.log.ChannelLog(ch, "芯片 ：写EEP Data！");
    SendProgramNext(host, ch);
    Gauge& g = host.GaugeOf(ch);
    // The max is one above BlockTotal because the data phase starts the gauge at 2 and
    // ProgramReply then sets BlockPos + 2.
    g.SetMax(c.BlockTotal + 1);
    g.SetProgress(2);
}

}  // namespace

void ProgramReply(Host& host, int ch, std::uint8_t status) {
    if (!IsSuccess(status)) {
        ReportStatus(host, ch, status);
        return;
    }
    ChannelState& c = host.ch[ch];
    // Each accepted block renews the wait, so the time-out bounds each block and not the whole
    // run.
    c.TimeoutTicks = kTimeoutAfterProgramBlock;
    c.BlockPos = static_cast<std::uint16_t>(c.BlockPos + kBlockKB);
    const bool main = c.Phase == kPhaseMain;
    host.GaugeOf(ch).SetProgress(c.BlockPos + (main ? 1 : 2));
    BlocksDone(host, ch, c.BlockPos, c.BlockTotal);
    if (c.BlockPos < c.BlockTotal) {
        SendProgramNext(host, ch);
        return;
    }
    if (main) {
        // Reset for the data area; when the data area may not be written, the flow goes straight
        // on to Programmed.
        c.BlockPos = 0;
        if (host.settings.eepWriteAllowed) {
            EnterDataArea(host, ch);
            return;
        }
    }
    Programmed(host, ch);
}

}  // namespace vexlon
