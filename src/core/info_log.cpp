#include "core/info_log.h"

#include "core/format.h"

namespace vexlon {

void InfoLog::AddInfoLine(const std::string& text) {
    AddRaw("> " + clock_.LongTime() + " " + text);
}

void InfoLog::ChannelLog(int channel, const std::string& text) {
    AddRaw("> " + clock_.LongTime() + Format(" Channel %d: ", channel) + text);
}

void InfoLog::AddRaw(const std::string& line) {
    lines_.push_back(line);
    if (onChange) onChange(static_cast<int>(lines_.size()) - 1, lines_.back());
}

void InfoLog::Clear() {
    lines_.clear();
    if (onChange) onChange(-1, {});
}

std::string InfoLog::Text() const {
    std::string out;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (i) out += '\n';
        out += lines_[i];
    }
    return out;
}

}  // namespace vexlon
