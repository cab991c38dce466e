#include "core/stamped_name.h"

namespace vexlon {

std::string MakeStampedName(Clock& clock, const std::string& prefix) {
    std::string stamp = clock.ShortDate() + "_" + clock.LongTime();
    for (char& c : stamp) {
        if (c == '-' || c == '/' || c == ':') c = '_';
    }
    return prefix + stamp;
}

}  // namespace vexlon
