// What the host keeps to build production records: the sink, the station, and per channel the
// operation that is open (when it began, what it was, how it is ending). Plain values; the
// records' part of the channel events fills them.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "core/record.h"
#include "host/channel_state.h"

namespace vexlon {

struct OpenOperation {
    bool open = false;
    std::int64_t startedMs = 0;
    std::string command;
    bool hostCounterOn = false;
    std::uint32_t hostCounter = 0;
    // A download's content, the unit's once the download ends good.
    UnitDownload sending;
    std::int64_t offlineStartedMs = 0;  // the unit's last start report of an off-line part
};

struct RecordKeeper {
    RecordSink* sink = nullptr;  // none: no records are kept
    // Records are made for the channel events' later slots even without a sink (the window's
    // Production page takes them as they are made).
    bool watched = false;
    std::string station;
    // Set when records are required but cannot be kept: commands start nothing and show it.
    std::string refusal;
    // Records are required: what cannot be kept stops the command that would make it.
    bool required = false;
    std::string projectFile;
    // The serial space's name as the user set it; empty: the project file's name.
    std::string serialSpaceName;
    std::array<std::string, kMaxChannels> unitModel;

    RecordRun run;
    int runOpen = 0;                             // operations of the run still open
    bool runTaken = false;                       // an operation has begun in the run
    RecordJob job;                               // of the current run
    std::map<std::string, std::string> devices;  // port name to device name, at the run start
    std::array<OpenOperation, kMaxChannels> channels{};
    // Per channel, what this program last downloaded to its unit.
    std::array<UnitDownload, kMaxChannels> downloaded{};

    // Records are made when something keeps or watches them.
    bool Active() const { return sink != nullptr || watched; }

    OpenOperation& Of(int channel) { return channels[static_cast<std::size_t>(channel - 1)]; }
    UnitDownload& DownloadOf(int channel) {
        return downloaded[static_cast<std::size_t>(channel - 1)];
    }
};

}  // namespace vexlon
