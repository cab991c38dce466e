// The end of the host's automatic run, and the option-byte write that may be its last stage.
#include "channel/handover.h"
#include "channel/operation.h"
#include "channel/reply_handlers.h"
#include "core/format.h"
#include "host/host.h"

namespace vexlon {

void CompleteAutoRun(Host& host, int ch) {
    OnAutoRunCompleted(host);
    ++host.ch.OnlineCounter;
    host.form.StatusBar1[3] = Format("联机计数器：%u", host.ch.OnlineCounter);
    EndOperation(host, ch, false);
}

void WriteOptionBytesReply(Host& host, int ch, std::uint8_t status) {
    if (!IsSuccess(status)) {
        ReportStatus(host, ch, status);
        return;
    }
    host.log.ChannelLog(ch, "芯片 ：写Option Byte操作成功！");
    if (host.ch[ch].AutoChain)
        CompleteAutoRun(host, ch);
    else
        EndOperation(host, ch, false);
}

}  // namespace vexlon
