#include "channel/handover.h"

#include "app/host.h"
#include "app/record_hooks.h"
#include "target/image_buffers.h"
#include "target/serial_numbers.h"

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
