// What can be made to go wrong in a simulated programmer unit, and how long its operations
// take. Both are plain settings of one UnitModel.
#pragma once

#include <cstdint>

namespace vexlon::sim {

// The requests a unit tells apart; a fault names the ones it hits.
enum class Operation : std::uint8_t {
    Any,
    Identify,          // the sync frame
    Configure,         // cmdDownloadConfig
    DownloadBlock,     // cmdDownloadBlock
    Restart,           // cmdRestart
    Erase,             // cmdExecute subErase
    BlankCheck,        // cmdExecute subBlankCheck
    ProgramMain,       // cmdProgramMain
    ProgramEep,        // cmdProgramEep
    ReadMain,          // cmdReadMain
    ReadEep,           // cmdReadEep
    WriteOptionBytes,  // cmdExecute subWriteOptionBytes
    ReadOptionBytes,   // cmdExecute subReadOptionBytes
    ReadChipId,        // cmdExecute subReadChipId
    ReadAddress,       // cmdExecute subReadAddress
    FirmwareBlock,     // cmdFirmwareBlock
    FirmwareEnd,       // cmdFirmwareEnd
    Unknown,           // any other request
    OfflineRun,        // one of the unit's own runs (not a request)
    kCount
};

enum class Fault : std::uint8_t {
    None,
    NoReply,      // the request is lost: not carried out, not answered
    WrongCheck,   // the reply's check value is wrong
    BrokenFrame,  // the reply's frame holds an invalid escape
    Status,       // the request is not carried out; the reply is the given status code. For
                  // Operation::OfflineRun: the run ends with that result code.
    Garbage,      // noise bytes go out before the reply's frame
    Slow,         // the reply goes out delayMs later
};

// One fault and the requests it hits: the atRequest-th request the unit receives (counting from
// 1, every frame included) when atRequest is set; otherwise the requests of `operation`, only
// the occurrence-th of them when occurrence is set.
struct FaultPlan {
    Fault fault = Fault::None;
    Operation operation = Operation::Any;
    std::uint32_t occurrence = 0;
    std::uint32_t atRequest = 0;
    std::uint8_t status = 0;         // Fault::Status
    std::uint16_t garbageCount = 4;  // Fault::Garbage
    std::uint32_t delayMs = 0;       // Fault::Slow
};

// Simulated operation times in milliseconds; all 0 means every reply goes out at once from
// Receive. Block times are per 4-KB block.
struct FlashTimes {
    std::uint32_t configureMs = 0;
    std::uint32_t downloadBlockMs = 0;
    std::uint32_t eraseMs = 0;
    std::uint32_t blankCheckMs = 0;
    std::uint32_t programBlockMs = 0;
    std::uint32_t readBlockMs = 0;
    std::uint32_t optionBytesMs = 0;
    std::uint32_t otherMs = 0;  // identification, chip ID, option-byte and address reads
};

// Status codes a unit answers with.
namespace status {
inline constexpr std::uint8_t kOk = 0x00;
inline constexpr std::uint8_t kNotErased = 0x04;
inline constexpr std::uint8_t kGood = 0x06;  // result of a good off-line run
inline constexpr std::uint8_t kWriteProtected = 0x10;
inline constexpr std::uint8_t kReadProtected = 0x13;
inline constexpr std::uint8_t kNotBlank = 0x15;
inline constexpr std::uint8_t kBadCheck = 0x23;
inline constexpr std::uint8_t kUnknownCommand = 0x25;
inline constexpr std::uint8_t kBadPacket = 0x2A;
inline constexpr std::uint8_t kVerifyFailed = 0x31;
inline constexpr std::uint8_t kSizeMismatch = 0x51;
inline constexpr std::uint8_t kOutOfRange = 0x55;
inline constexpr std::uint8_t kIllegal = 0x5A;
}  // namespace status

}  // namespace vexlon::sim
