// The 10-ms tick: timed gauges move on, and an operation whose time-out runs out is ended.
#include "channel/dispatch.h"
#include "channel/operation.h"
#include "core/format.h"
#include "host/host.h"

namespace vexlon {

namespace {

// Operations whose gauge shows the time passed rather than the data moved.
bool IsTimedOperation(std::uint8_t op) {
    return op == opErase || op == opBlankCheck || op == opWriteOptionBytes ||
           op == opReadOptionBytes;
}

void TimeOut(Host& host, int ch) {
    const bool programmer = host.ch[ch].OpCode == opDownload;
    const std::string line =
        Format(programmer ? "编程器 %d ：操作超时！" : "芯片 %d ：操作超时！", ch);
    host.log.AddInfoLine(line);
    // After a hang-up the time-out is only its consequence: the outcome keeps naming the cause.
    OperationOutcome& outcome = host.ch.OutcomeOf(ch);
    if (!outcome.hungUp) outcome.message = line;
    outcome.timedOut = true;
    EndOperation(host, ch, true);
}

}  // namespace

void Timer1Timer(Host& host) {
    // All eight channels are watched alike.
    for (int n = 1; n <= kMaxChannels; ++n) {
        ChannelState& c = host.ch[n];
        if (!c.Busy) continue;
        if (IsTimedOperation(c.OpCode)) {
            Gauge& g = host.GaugeOf(n);
            g.SetProgress(g.progress + 1);
        }
        --c.TimeoutTicks;
        if (c.TimeoutTicks == 0) TimeOut(host, n);
    }
}

bool TickNeeded(const Host& host) {
    for (int n = 1; n <= kMaxChannels; ++n)
        if (host.ch[n].Busy) return true;
    return false;
}

}  // namespace vexlon
