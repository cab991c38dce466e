/*
 * Forwards the ends of channel operations: a finished automatic run advances the serial number and
 * publishes the new snStart, and finished reads redisplay their buffers.
 */
#include "channel/handover.h"

#include "host/host.h"
#include "job/image_buffers.h"
#include "job/serial_numbers.h"

namespace vexlon {

void OnAutoRunCompleted(Host& host) {
    AdvanceSerialNumber(host);
    ChannelEvent e{EventKind::SerialAdvanced};
    e.value = host.sn.snStart;
    host.events.Publish(e);
}

void OnMainFlashRead(Host& host) {
    ShowImage(host, host.chip.flashStart, host.chip.flashEnd);
}

void OnDataAreaRead(Host& host) {
    ShowNvm(host);
}

}  // namespace vexlon
