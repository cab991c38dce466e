// What the host keeps to build production records: the sink, the station, and per channel the
// operation that is open (when it began, what it was, how it is ending). Plain values; the
// hooks in record_hooks.h fill them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "core/record.h"
#include "host/channel_state.h"

namespace vexlon {

struct OpenOperation {
    bool open = false;
    bool timedOut = false;
    bool hungUp = false;
    std::int64_t startedMs = 0;
    std::string command;
    bool serialOn = false;
    std::uint32_t serialStart = 0;
    std::uint16_t serialIncrement = 0;
    std::int64_t offlineStartedMs = 0;  // the unit's last start report of an off-line part
};

struct RecordKeeper {
    RecordSink* sink = nullptr;  // none: no records are kept
    // Sees every record as it is made, after the sink took it (the window's production page).
    std::function<void(const Record&)> observer;
    std::string station;
    // Set when records are required but cannot be kept: commands start nothing and show it.
    std::string refusal;
    std::string projectFile;
    std::array<std::string, kMaxChannels> unitModel;

    RecordRun run;
    int runOpen = 0;                             // operations of the run still open
    bool runTaken = false;                       // an operation has begun in the run
    RecordJob job;                               // of the current run
    std::map<std::string, std::string> devices;  // port name to device name, at the run start
    std::array<OpenOperation, kMaxChannels> channels{};

    // Records are made when something keeps or watches them.
    bool Active() const { return sink != nullptr || observer != nullptr; }
    // Hands a finished record to the sink and then to the observer.
    void Hand(const Record& record) {
        if (sink) sink->Put(record);
        if (observer) observer(record);
    }

    OpenOperation& Of(int channel) { return channels[static_cast<std::size_t>(channel - 1)]; }
};

}  // namespace vexlon
