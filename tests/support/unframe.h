// Splits what a host wrote to a port back into its packets, for tests that check requests.
#pragma once

#include <cstdint>
#include <vector>

namespace vexlon::test {

// The packets of every complete frame in stream, unescaped; bytes outside frames are dropped.
std::vector<std::vector<std::uint8_t>> Unframe(const std::vector<std::uint8_t>& stream);

}  // namespace vexlon::test
