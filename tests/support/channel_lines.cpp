/*
 * Sorts lines of output into channel order: the lines naming no channel keep their place at the
 * front, then each channel's lines follow in their own order under a "(channel n)" heading, with
 * channels in ascending number.
 */
#include "channel_lines.h"

#include <map>

namespace vexlon::test {

namespace {

// The channel a line names, 0 when none.
int ChannelOf(const std::string& line) {
    // Only the first " Channel " in the line is tried, and its digits count only when a colon
    // follows at once: "x Channel 12: ok" gives 12, while "Channel 3 done" or " Channel :" gives
    // 0.
    const std::string label = " Channel ";
    const std::size_t at = line.find(label);
    if (at == std::string::npos) return 0;
    std::size_t i = at + label.size();
    int channel = 0;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9')
        channel = channel * 10 + (line[i++] - '0');
    return i < line.size() && line[i] == ':' ? channel : 0;
}

}  // namespace

std::vector<std::string> InChannelOrder(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    // std::map keeps the channels sorted, so the headings come out 1, 2, 10 rather than in the
    // order the channels first appear.
    std::map<int, std::vector<std::string>> channels;
    for (const std::string& line : lines) {
        const int channel = ChannelOf(line);
        if (channel == 0)
            out.push_back(line);
        else
            channels[channel].push_back(line);
    }
    for (const auto& [channel, own] : channels) {
        out.push_back("(channel " + std::to_string(channel) + ")");
        out.insert(out.end(), own.begin(), own.end());
    }
    return out;
}

}  // namespace vexlon::test
