// The state of the eight channels: one ChannelState per programmer unit, the values the channels
// share, the operation codes and the time-out values the operations load.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "host/command_table.h"

namespace vexlon {

inline constexpr int kMaxChannels = 8;

// Operation codes (OpCode).
inline constexpr std::uint8_t opDownload = 0;
inline constexpr std::uint8_t opErase = 3;
inline constexpr std::uint8_t opBlankCheck = 5;
inline constexpr std::uint8_t opProgram = 7;
inline constexpr std::uint8_t opVerify = 9;
inline constexpr std::uint8_t opReadFlash = 13;
inline constexpr std::uint8_t opWriteOptionBytes = 19;
inline constexpr std::uint8_t opReadOptionBytes = 21;
inline constexpr std::uint8_t opReadChipId = 22;
inline constexpr std::uint8_t opReadAddress = 37;
inline constexpr std::uint8_t opFirmwareUpgrade = 160;
inline constexpr std::uint8_t opIdle = 240;

// Phase of a block transfer.
inline constexpr std::uint8_t kPhaseMain = 0;  // for a download: the configuration step
inline constexpr std::uint8_t kPhaseEep = 1;
inline constexpr std::uint8_t kPhaseDownloadBlocks = 2;

// Time-out values in 10-ms ticks.
inline constexpr std::uint16_t kTimeoutUntimed = 500;
inline constexpr std::uint16_t kTimeoutAfterReceive = 1000;
inline constexpr std::uint16_t kTimeoutIdentify = 500;
inline constexpr std::uint16_t kTimeoutOfflineOpen = 300;
inline constexpr std::uint16_t kTimeoutAfterProgramBlock = 300;
inline constexpr std::uint16_t kTimeoutEepPhase = 500;

struct ChannelState {
    std::uint8_t OpCode = 0;
    std::uint8_t Phase = 0;
    std::uint16_t BlockPos = 0;
    std::uint16_t BlockTotal = 0;
    std::uint16_t TimeoutTicks = 0;
    std::uint8_t Busy = 0;
    std::uint8_t Connected = 0;
    std::uint8_t AutoChain = 0;
    std::uint16_t RxLength = 0;
    std::uint32_t OkCount = 0;
    std::uint32_t NgCount = 0;
    std::string PortName;
    // The socket of the unit on PortName (SocketName of its device), bound by the device search.
    std::string socket;
};

// How the last operation of a channel ended, for tools that report results (the command-line
// tool's exit code and summary).
struct OperationOutcome {
    bool ended = false;
    bool failed = false;
    std::uint8_t status = 0;  // the status code, when the operation ended with one
    bool hasStatus = false;
    std::string message;     // the status message, the time-out line or the hang-up line
    bool heldAfter = false;  // this failure put the channel on hold
    bool hungUp = false;     // the unit's port hung up while the operation ran
    bool timedOut = false;   // the unit did not answer in time
};

struct ChannelTable {
    std::array<ChannelState, kMaxChannels> channels{};
    std::uint8_t ChannelCount = 8;
    std::uint8_t DevicesFound = 0;
    std::uint32_t OnlineCounter = 0;
    std::uint32_t TotalOk = 0;
    std::uint32_t TotalNg = 0;
    std::uint32_t ResultsSinceSave = 0;
    std::array<OperationOutcome, kMaxChannels> outcomes{};
    // The command whose operation each channel runs, or ran last.
    std::array<CommandId, kMaxChannels> commands{};
    // The socket of each port the last port enumeration listed, by port name.
    std::map<std::string, std::string> socketOfPort;

    // Channels are numbered 1 to 8.
    ChannelState& operator[](int channel) {
        return channels[static_cast<std::size_t>(channel - 1)];
    }
    const ChannelState& operator[](int channel) const {
        return channels[static_cast<std::size_t>(channel - 1)];
    }

    OperationOutcome& OutcomeOf(int channel) {
        return outcomes[static_cast<std::size_t>(channel - 1)];
    }

    CommandId& RunningCommand(int channel) {
        return commands[static_cast<std::size_t>(channel - 1)];
    }

    // What the first show of the main window clears; counters of the units' own runs stay.
    void ResetAtFirstShow();
};

}  // namespace vexlon
