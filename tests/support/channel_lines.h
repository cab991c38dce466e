// Lines of a program's output put in channel order. The channels of a run work side by side on
// their own ports, so how their lines interleave differs from run to run; each channel's own
// lines, and the lines of no channel, keep their order.
#pragma once

#include <string>
#include <vector>

namespace vexlon::test {

// The lines of no channel first, in their order, then under a heading per channel
// ("(channel n)") the lines that name it ("Channel n: "), in their order.
std::vector<std::string> InChannelOrder(const std::vector<std::string>& lines);

}  // namespace vexlon::test
