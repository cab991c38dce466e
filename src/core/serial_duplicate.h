// A serial-number start value of a job that this station downloaded to its units and another
// station had downloaded to its units too, as the central database tells. The units number
// their parts from it: the parts of both may carry the same numbers.
#pragma once

#include <cstdint>
#include <string>

namespace vexlon {

struct SerialDuplicate {
    std::uint32_t serial = 0;  // the start value
    std::string part;
    std::string otherStation;
    std::string otherEndedUtc;  // when the other station's first such download ended, ISO 8601
    std::string space = {};     // the serial space's key; empty for rows from before spaces
};

}  // namespace vexlon
