/*
 * Keeps per-channel counts in an array indexed by channel minus 1. Add and AddCount raise the
 * counts, and NoteFailure keeps the newest failure per channel. Total sums all channels and picks
 * the newest failure among them.
 */
#include "recording/production_tally.h"

#include "host/command_table.h"

namespace vexlon {

namespace {

bool Counted(int channel) {
    return channel >= 1 && channel <= kMaxChannels;
}

}  // namespace

void ProductionTally::Add(const Record& record) {
    // Records that are not parts are dropped here, before any count changes.
    if (!IsPart(record.command, RecordResultName(record.result))) return;
    const bool good = record.result == RecordResult::Good;
    AddCount(record.channel, good, 1);
    if (!good) NoteFailure(record.channel, record.message, record.endedMs);
}

void ProductionTally::AddCount(int channel, bool good, std::int64_t n) {
    if (!Counted(channel) || n <= 0) return;
    ChannelTally& t = channels_[static_cast<std::size_t>(channel - 1)];
    t.parts += n;
    if (good) t.good += n;
}

void ProductionTally::NoteFailure(int channel, const std::string& message, std::int64_t endedMs) {
    if (!Counted(channel)) return;
    ChannelTally& t = channels_[static_cast<std::size_t>(channel - 1)];
    // A failure ending at the same millisecond as the kept one replaces it.
    if (t.lastFailureMs > endedMs) return;
    t.lastFailure = message;
    t.lastFailureMs = endedMs;
}

ChannelTally ProductionTally::Total() const {
    ChannelTally total;
    for (const ChannelTally& t : channels_) {
        total.parts += t.parts;
        total.good += t.good;
        // Ties go to the later channel. A channel with no failure (time 0) never wins.
        if (t.lastFailureMs >= total.lastFailureMs && t.lastFailureMs != 0) {
            total.lastFailure = t.lastFailure;
            total.lastFailureMs = t.lastFailureMs;
        }
    }
    return total;
}

}  // namespace vexlon
