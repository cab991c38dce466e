#include "host/host.h"

namespace vexlon {

Host::Host(const Platform& p) : platform(p), log(p.clock) {}

std::unique_ptr<Host> MakeHost(const Platform& platform) {
    return std::make_unique<Host>(platform);
}

}  // namespace vexlon
