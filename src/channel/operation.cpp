/*
 * Keeps the life cycle of a channel operation. For each stage, BeginOperation resets the channel's
 * block counters, time-out, gauge and outcome record, and the end paths close the operation and
 * publish an OperationEnded event. ReportStatus fills the outcome from a status code before
 * ending, EndOperation ends with only a failed flag, and Interrupted only publishes. Progress
 * events and status texts come from here too; the texts are looked up in a fixed table, with a
 * formatted fallback for unknown codes.
 */
#include "channel/operation.h"

#include <array>
#include <utility>

#include "core/format.h"
#include "host/host.h"

namespace vexlon {

namespace {

// StatusMessage searches this table in order; a code that is not listed gets a generic text that
// carries the code.
constexpr std::array<std::pair<std::uint8_t, const char*>, 24> kMessages{{
    {0x00, "操作成功！"},
    {0x04, "芯片未擦除！"},
    {0x06, "操作成功！"},
    {0x0B, "芯片没有响应！"},
    {0x10, "芯片已被写保护！"},
    {0x13, "芯片已被读保护！"},
    {0x23, "数据包校验错误！"},
    {0x25, "不认识的命令！"},
    {0x2A, "数据包错误！"},
    {0x2C, "Flash Memory错误！"},
    {0x2D, "写EEP/OTP数据错误！"},
    {0x31, "数据校验错误！"},
    {0x34, "芯片校验和不正确！"},
    {0x36, "芯片类型不正确！"},
    {0x38, "芯片厂家型号不正确！"},
    {0x40, "命令执行超时！"},
    {0x45, "命令执行错误！"},
    {0x47, "写序列好数据错误！"},
    {0x4F, "写Option Byte出错！"},
    {0x51, "Flash的大小与芯片不匹配"},
    {0x55, "地址空间超出芯片范围！"},
    {0x5A, "非法操作，芯片可能被保护！"},
    {0x60, "初始化编程接口错误！"},
    {0xE0, "串口通讯错误！"},
}};

// Puts the channel back to idle and records the end without telling anyone; the gauge is filled
// whole, red on failure, and the outcome keeps any status and message set before.
void EndQuietly(Host& host, int ch, bool failed) {
    ChannelState& c = host.ch[ch];
    c.Busy = 0;
    c.OpCode = opIdle;
    c.TimeoutTicks = 0;
    Gauge& g = host.GaugeOf(ch);
    g.red = failed;
    g.Fill();
    OperationOutcome& outcome = host.ch.OutcomeOf(ch);
    outcome.ended = true;
    outcome.failed = failed;
}

// The causes are checked in priority order: a hang-up outranks a time-out, a time-out outranks a
// port receive error, and only after these does the failed flag decide.
Outcome OutcomeOfEnd(const OperationOutcome& o) {
    if (o.hungUp) return Outcome::HungUp;
    if (o.timedOut) return Outcome::TimedOut;
    if (o.hasStatus && o.status == kStatusCommError) return Outcome::ReceiveError;
    return o.failed ? Outcome::Failed : Outcome::Ok;
}

// Told after the lines of the end, so that a hold's line follows the failure's own.
void PublishEnd(Host& host, int ch) {
    const OperationOutcome& o = host.ch.OutcomeOf(ch);
    ChannelEvent e{EventKind::OperationEnded};
    e.channel = ch;
    e.command = host.ch.RunningCommand(ch);
    e.operation = host.ch[ch].OpCode;
    e.outcome = OutcomeOfEnd(o);
    // -1 marks an end that carried no status code.
    e.status = o.hasStatus ? o.status : -1;
    e.message = o.message;
    host.events.Publish(e);
}

}  // namespace

// Only publishes: Busy, OpCode, the gauge and the outcome record are left as they are, so callers
// clear the channel themselves.
void Interrupted(Host& host, int ch, const char* why) {
    ChannelEvent e{EventKind::OperationEnded};
    e.channel = ch;
    e.command = host.ch.RunningCommand(ch);
    e.operation = host.ch[ch].OpCode;
    e.outcome = Outcome::Interrupted;
    e.message = why;
    host.events.Publish(e);
}

void BlocksDone(Host& host, int ch, std::uint32_t done, std::uint32_t total) {
    ChannelEvent e{EventKind::Progress};
    e.channel = ch;
    e.command = host.ch.RunningCommand(ch);
    e.operation = host.ch[ch].OpCode;
    e.done = done;
    e.total = total;
    host.events.Publish(e);
}

std::string StatusMessage(std::uint8_t status) {
    for (const auto& [code, text] : kMessages) {
        if (code == status) return text;
    }
    return Format("操作失败！错误代码: 0%d(0x%02x)！", status, status);
}

void BeginOperation(Host& host, int ch, std::uint16_t timedLength, std::uint16_t totalKB) {
    ChannelState& c = host.ch[ch];
    // Later stages of a chain begin on a busy channel: the operation started with the first.
    const bool first = !c.Busy;
    c.Phase = kPhaseMain;
    c.Busy = 1;
    c.BlockPos = 0;
    c.BlockTotal = totalKB;
    // The outcome record is reset for each stage, so a chained stage ends with its own status and
    // not the previous stage's.
    host.ch.OutcomeOf(ch) = OperationOutcome{};
    Gauge& g = host.GaugeOf(ch);
    // Example: a timed stage of 500 ticks gets a gauge max of 500 that the tick fills; an untimed
    // stage with totalKB 64 gets a max of 64 that block replies move.
    if (timedLength != 0) {
        c.TimeoutTicks = timedLength;
        g.SetMax(timedLength);
    } else {
        c.TimeoutTicks = kTimeoutUntimed;
        g.SetMax(totalKB);
    }
    g.SetProgress(2);
    g.red = false;
    if (first) {
        ChannelEvent e{EventKind::OperationStarted};
        e.channel = ch;
        e.command = host.ch.RunningCommand(ch);
        e.operation = c.OpCode;
        e.total = totalKB;
        host.events.Publish(e);
    }
    host.ChannelActivity();
}

void EndOperation(Host& host, int ch, bool failed) {
    EndQuietly(host, ch, failed);
    PublishEnd(host, ch);
}

void ReportStatus(Host& host, int ch, std::uint8_t status) {
    const std::string message = StatusMessage(status);
    OperationOutcome& outcome = host.ch.OutcomeOf(ch);
    // The outcome is complete before the end, which records it.
    outcome.status = status;
    outcome.hasStatus = true;
    outcome.message = message;
    // EndQuietly colours the gauge by status != kStatusOk; failed is then set again by IsSuccess,
    // so 0x06 leaves a red gauge with an outcome that is not failed.
    EndQuietly(host, ch, status != kStatusOk);
    outcome.failed = !IsSuccess(status);
    if (IsSuccess(status)) host.dialogs().Beep();
    host.log.ChannelLog(ch, message);
    PublishEnd(host, ch);
}

}  // namespace vexlon
