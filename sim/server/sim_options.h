// The command line of vexlon-sim.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "unit/sim_chip.h"

namespace vexlon::sim {

// --fault UNIT:KIND[:ARG][@WHERE]
struct FaultOption {
    int unit = 0;  // 1-based
    std::string kind;
    std::string arg;
    std::string where;  // which requests a fault of the unit model hits; empty: all
};

// Faults the server itself carries out on a unit's pseudo-terminal.
struct HangupFaults {
    std::optional<std::uint64_t> afterMs;  // after the unit first hears from the host
    std::optional<unsigned> atStep;        // instead of answering the N-th request
};

// --com-pair HOSTEND:SIMEND: a virtual COM-port pair (Windows) whose far end serves a unit.
struct ComPair {
    std::string hostEnd;  // the port the host opens, named in the serial device table
    std::string simEnd;   // the port the server opens
};

struct SimOptions {
    int units = 8;
    bool unitsGiven = false;
    std::vector<ComPair> comPairs;  // one per unit, in unit order
    bool pace = true;
    // The latency timer of the modelled USB serial adapter, in milliseconds; 0: no adapter.
    unsigned latencyMs = 0;
    ChipState chipState = ChipState::Blank;
    std::vector<FaultOption> faults;  // all kinds, in the order given
    // In off-line mode a part is put into each unit's socket this often; 0: never.
    unsigned reportIntervalMs = 2000;
    // Whether parts go into the sockets of units that a download's restart put off-line too;
    // otherwise only the host's Start Off-line brings parts.
    bool partsAfterDownload = false;
    std::string tablePath;      // empty: a file in a fresh temporary folder
    std::string eventLogPath;   // empty: no event log
    std::string configLogPath;  // empty: no log of the configuration blocks taken
    // When set, the firmware file made for the simulated units is written there and no unit
    // is served.
    std::string firmwarePath;
    bool help = false;
};

// Fills options from the arguments; returns an error text, empty when they are sound.
std::string ParseSimOptions(int argc, const char* const* argv, SimOptions& options);

// The hang-up faults of one unit, from the parsed fault list.
HangupFaults HangupFaultsOf(const SimOptions& options, int unit);

bool IsHangupFault(const std::string& kind);

std::string HelpText();

}  // namespace vexlon::sim
