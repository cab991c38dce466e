#include "channel/handover.h"

#include "host/host.h"
#include "job/image_buffers.h"
#include "job/serial_numbers.h"
#include "recording/record_hooks.h"

namespace vexlon {

void OnAutoRunCompleted(Host& host) {
    AdvanceSerialNumber(host);
    RecordSerialAdvanced(host);
}

void OnMainFlashRead(Host& host) {
    ShowImage(host, host.chip.flashStart, host.chip.flashEnd);
}

void OnDataAreaRead(Host& host) {
    ShowNvm(host);
}

}  // namespace vexlon
