// A serial number this station programmed into a good part that another station had already
// recorded as programmed into a good part of the same job, as the central database tells.
#pragma once

#include <cstdint>
#include <string>

namespace vexlon {

struct SerialDuplicate {
    std::uint32_t serial = 0;
    std::string part;
    int channel = 0;  // this station's
    std::string otherStation;
    std::string otherEndedUtc;  // when the other station's part ended, ISO 8601 UTC
};

}  // namespace vexlon
