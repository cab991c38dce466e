// Erase and blank check: one request, one reply; in an automatic run they lead into
// programming, and a chip that is not blank or is protected is erased first.
#include "channel/operation.h"
#include "channel/reply_handlers.h"
#include "channel/requests.h"
#include "host/host.h"
#include "protocol/protocol.h"

namespace vexlon {

namespace {

constexpr std::uint8_t kStatusWriteProtected = 0x10;
constexpr std::uint8_t kStatusReadProtected = 0x13;
constexpr std::uint8_t kStatusIllegalOperation = 0x5A;
// At the 10-ms tick, 3000 ticks give an erase 30 s and 500 ticks give 5 s.
constexpr std::uint16_t kEraseNotBlankTicks = 3000;
constexpr std::uint16_t kEraseProtectedTicks = 500;

// These refusals lead to an erase only within an automatic run; otherwise they are reported like
// any other error.
bool IsProtected(std::uint8_t status) {
    return status == kStatusWriteProtected || status == kStatusReadProtected ||
           status == kStatusIllegalOperation;
}

// OpCode is set before BeginOperation. The channel is still busy from the blank check, so no new
// start event is published. The erase is timed: its ticks fill the gauge and bound the wait.
void ChainToErase(Host& host, int ch, const char* line, std::uint16_t ticks) {
    host.log.ChannelLog(ch, line);
    host.ch[ch].OpCode = opErase;
    BeginOperation(host, ch, ticks, host.chip.flashSizeKB);
    SendCommand(host, ch, cmdExecute, subErase);
}

}  // namespace

void ChainToProgram(Host& host, int ch) {
    host.log.ChannelLog(ch, "芯片 ：开始芯片编程...");
    host.ch[ch].OpCode = opProgram;
    // Untimed: the gauge follows the programmed blocks up to flashSizeKB.
    BeginOperation(host, ch, 0, host.chip.flashSizeKB);
    SendProgramNext(host, ch);
}

void EraseReply(Host& host, int ch, std::uint8_t status) {
    if (!IsSuccess(status)) {
        ReportStatus(host, ch, status);
        return;
    }
    host.log.ChannelLog(ch, "芯片 ：擦除芯片操作成功！");
    if (host.ch[ch].AutoChain)
        ChainToProgram(host, ch);
    else
        EndOperation(host, ch, false);
}

void BlankCheckReply(Host& host, int ch, std::uint8_t status) {
    const bool chain = host.ch[ch].AutoChain != 0;
    if (IsSuccess(status)) {
        host.log.ChannelLog(ch, "芯片 ：芯片为空！");
        if (chain)
            ChainToProgram(host, ch);
        else
            EndOperation(host, ch, false);
    } else if (status == kStatusNotBlank) {
        host.log.ChannelLog(ch, "芯片 ：芯片不为空！");
        if (chain) {
            ChainToErase(host, ch, "芯片 ：芯片擦除......", kEraseNotBlankTicks);
        } else {
            // The text is set by hand because EndOperation, unlike ReportStatus, writes no message
            // into the outcome.
            host.ch.OutcomeOf(ch).message = "芯片 ：芯片不为空！";
            EndOperation(host, ch, true);
        }
    } else if (IsProtected(status) && chain) {
        ChainToErase(host, ch, "芯片 ：芯片已保护，擦除芯片...", kEraseProtectedTicks);
    } else {
        ReportStatus(host, ch, status);
    }
}

}  // namespace vexlon
