#include "channel/handover.h"

#include "app/host.h"

namespace vexlon {

void OnAutoRunCompleted(Host& /*host*/) {}

void OnMainFlashRead(Host& /*host*/) {}

void OnDataAreaRead(Host& /*host*/) {}

}  // namespace vexlon
