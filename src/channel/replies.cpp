#include "channel/replies.h"

#include "app/host.h"
#include "channel/operation.h"
#include "channel/run_report.h"
#include "link/firmware.h"
#include "link/frame_codec.h"

namespace vexlon {

void HandleReply(Host& host, int ch) {
    LinkBuffers& link = host.Link(ch);
    std::size_t length = 0;
    if (DecodeFrame(link, length) != kResultOk) {
        ReportStatus(host, ch, kResultBadFrame);
        return;
    }
    if (link.packet[0] == kRunReportCode) {
        HandleRunReport(host, ch);
        return;
    }
    DispatchReply(host, ch, CheckReply(link, length), length);
}

void DispatchReply(Host& host, int ch, std::uint8_t status, std::size_t /*length*/) {
    ChannelState& c = host.ch[ch];
    switch (c.OpCode) {
        case opFirmwareUpgrade:
            FirmwareReply(host, ch, status);
            break;
        default:
            // A reply for no operation (or one without a handler) only ends the wait.
            c.Busy = 0;
            break;
    }
}

}  // namespace vexlon
