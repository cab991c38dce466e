// The numbers of the production page: per channel the parts, good and failed ones, the
// yield per attempt and the last failure, counted from records as they are made (since the window
// opened) or filled in from the journal's aggregate (the job's history). Plain values, no toolkit.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/record.h"
#include "host/channel_state.h"

namespace vexlon {

struct ChannelTally {
    std::int64_t parts = 0;
    std::int64_t good = 0;
    std::string lastFailure;         // message of the newest failed part, empty when none
    std::int64_t lastFailureMs = 0;  // its end, UTC ms; 0 when none

    std::int64_t Failed() const { return parts - good; }
    // Good over attempts, in percent, as the yield report of the records counts it: the host
    // cannot tell a chip tried again from a new one. 0 without parts.
    double YieldPerAttempt() const {
        return parts ? 100.0 * static_cast<double>(good) / static_cast<double>(parts) : 0.0;
    }
};

class ProductionTally {
  public:
    // Counts one record when it is a part (the command table's IsPart); channels outside 1..8
    // are not counted.
    void Add(const Record& record);
    // Adds n parts of one result on a channel, as an aggregate query delivers them.
    void AddCount(int channel, bool good, std::int64_t n);
    // Keeps the failure when it is newer than the one the channel has.
    void NoteFailure(int channel, const std::string& message, std::int64_t endedMs);
    void Clear() { channels_ = {}; }

    const ChannelTally& Of(int channel) const {
        return channels_[static_cast<std::size_t>(channel - 1)];
    }
    ChannelTally Total() const;

  private:
    std::array<ChannelTally, kMaxChannels> channels_{};
};

}  // namespace vexlon
