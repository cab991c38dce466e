/*
 * Routes each frame cut for a connected channel. The frame is decoded, and run reports go to their
 * own handler. Every other frame is checked and handed, by the channel's OpCode, to that
 * operation's reply handler. HasReplyData is the shared guard that the data-carrying handlers call
 * before they touch the payload.
 */
#include "channel/replies.h"

#include "channel/firmware_upgrade.h"
#include "channel/operation.h"
#include "channel/reply_handlers.h"
#include "channel/run_report.h"
#include "host/host.h"
#include "protocol/firmware.h"
#include "protocol/frame_codec.h"
#include "protocol/protocol.h"

namespace vexlon {

void HandleReply(Host& host, int ch) {
    LinkBuffers& link = host.Link(ch);
    std::size_t length = 0;
    // A frame that does not decode ends the running operation as a bad frame, through the usual
    // status report.
    if (DecodeFrame(link, length) != kResultOk) {
        ReportStatus(host, ch, kResultBadFrame);
        return;
    }
    if (link.packet[0] == kRunReportCode) {
        HandleRunReport(host, ch);
        return;
    }
    // Only a reply gives the operation its time again: a unit that keeps sending noise or run
    // reports must not keep an unanswered request alive.
    host.ch[ch].TimeoutTicks = kTimeoutAfterReceive;
    DispatchReply(host, ch, CheckReply(link, length), length);
}

void DispatchReply(Host& host, int ch, std::uint8_t status, std::size_t length) {
    ChannelState& c = host.ch[ch];
    switch (c.OpCode) {
        case opDownload:
            DownloadReply(host, ch, status);
            return;
        case opErase:
            EraseReply(host, ch, status);
            return;
        case opBlankCheck:
            BlankCheckReply(host, ch, status);
            return;
        case opProgram:
            ProgramReply(host, ch, status);
            return;
        case opVerify:
            VerifyReply(host, ch, status, length);
            return;
        case opWriteOptionBytes:
            WriteOptionBytesReply(host, ch, status);
            return;
        case opReadOptionBytes:
            ReadOptionBytesReply(host, ch, status, length);
            return;
        case opReadChipId:
            ReadChipIdReply(host, ch, status, length);
            return;
        case opReadFlash:
            // The reads have handlers only on channel 1; on any other channel they fall through to
            // the bare Busy clear below.
            if (ch != 1) break;
            ReadFlashReply(host, ch, status, length);
            return;
        case opReadAddress:
            if (ch != 1) break;
            ReadAddressReply(host, ch, status, length);
            return;
        case opFirmwareUpgrade:
            FirmwareReply(host, ch, status);
            return;
        default:
            break;
    }
    // A reply for no operation (or one without a handler) only ends the wait.
    c.Busy = 0;
}

// The length must cover header, payload and check bytes: with needed 12, a reply shorter than
// kHeaderSize + 12 + kCheckSize is ended as a bad frame.
bool HasReplyData(Host& host, int ch, std::uint8_t status, std::size_t length, std::size_t needed) {
    if (!IsSuccess(status)) {
        ReportStatus(host, ch, status);
        return false;
    }
    if (length < kHeaderSize + needed + kCheckSize) {
        ReportStatus(host, ch, kResultBadFrame);
        return false;
    }
    return true;
}

}  // namespace vexlon
