#include "core/stamped_name.h"

#include <string_view>

namespace vexlon {

std::string MakeStampedName(Clock& clock, const std::string& prefix) {
    std::string stamp = clock.ShortDate() + "_" + clock.LongTime();
    // The user's date and time formats may hold characters that no Windows file name can.
    constexpr std::string_view kReplaced = "-/:\\*?\"<>|";
    for (char& c : stamp) {
        if (kReplaced.find(c) != std::string_view::npos) c = '_';
    }
    return prefix + stamp;
}

}  // namespace vexlon
