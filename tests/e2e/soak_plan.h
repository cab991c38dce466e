// The faults of one soak run, drawn at random for each unit, and what the host must report for
// each unit given them: a good run, a failure with a given status code, a time-out, or no
// channel at all for a unit that never answers the device search.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vexlon::test {

enum class SoakFault {
    None,
    Garbage,      // noise before replies: must not fail the run
    Slow,         // one reply late, within its time-out: must not fail the run
    NotBlank,     // the blank check says "not blank": erase, then a good run
    Protected,    // the blank check says protected or illegal: erase, then a good run
    Status,       // a failure status at one step (an erase step fires only if erasing)
    WrongCheck,   // one reply with a wrong check value
    BrokenFrame,  // one reply with an invalid escape
    NoReply,      // one request lost: the step times out
    HangUp,       // the unit's terminal closes at a programming or verify step
    TooSlow,      // one programming reply later than its time-out
    Silent,       // the unit does not answer the device search
    kCount
};

const char* SoakFaultName(SoakFault fault);

// What a run programs: the main area of a 64-KB part; the main area and the 1-KB data area of
// the same part; the main area of a 32-KB part and then its option bytes.
enum class SoakJob { MainArea, DataArea, OptionBytes, kCount };

const char* SoakJobName(SoakJob job);

struct SoakExpect {
    enum class What { Good, Status, TimeOut, HangUp, NotStarted } what = What::Good;
    std::uint8_t status = 0;  // What::Status
    bool operator==(const SoakExpect&) const = default;
};

struct SoakUnitPlan {
    SoakFault fault = SoakFault::None;
    bool noise = false;                  // garbage before every reply besides the fault
    std::vector<std::string> simFaults;  // the --fault values for vexlon-sim, unit number set
    SoakExpect expect;
    std::string text;  // the plan in words, for messages
};

struct SoakRunPlan {
    std::string chipState;  // vexlon-sim's --chip-state
    SoakJob job = SoakJob::MainArea;
    std::vector<SoakUnitPlan> units;
    std::vector<std::string> SimArguments() const;
};

// Draws run number (from 0) for units units. The first runs give every fault to one unit
// in turn, so that even a short soak meets each; the rest is drawn. mt19937 is the same
// everywhere, and only its raw output is used, so a seed names the same plans on every platform.
SoakRunPlan DrawSoakRun(std::mt19937& random, int number, int units);

}  // namespace vexlon::test
