#include "soak_plan.h"

#include <array>
#include <cstdio>
#include <utility>

namespace vexlon::test {

namespace {

// The requests of a job's run after the blank check (and the erase, when there is one): 4-KB
// blocks programmed and verified, data-area blocks likewise, the option-byte write.
struct JobSteps {
    std::uint32_t mainBlocks;
    std::uint32_t dataBlocks;
    std::uint32_t optionWrites;
    // Request 1 is the search's sync frame, 2 the blank check; the last request of a run that
    // does not erase.
    std::uint32_t LastRequest() const { return 2 + 2 * (mainBlocks + dataBlocks) + optionWrites; }
};

JobSteps StepsOf(SoakJob job) {
    switch (job) {
        case SoakJob::DataArea:
            return {16, 1, 0};
        case SoakJob::OptionBytes:
            return {8, 0, 1};
        default:
            return {16, 0, 0};
    }
}

// How often each fault is drawn, out of the sum. Faults that end in a time-out cost seconds of
// waiting and are drawn less often.
constexpr std::array<int, static_cast<std::size_t>(SoakFault::kCount)> kWeights = {
    20, 10, 8, 8, 8, 12, 8, 8, 2, 2, 1, 3};

// Status codes that fail any step they answer.
constexpr std::array<std::uint8_t, 6> kFailures = {0x04, 0x21, 0x25, 0x31, 0x51, 0x55};

std::uint32_t Pick(std::mt19937& random, std::uint32_t n) {
    return static_cast<std::uint32_t>(random() % n);
}

std::string Hex(std::uint8_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

SoakFault DrawFault(std::mt19937& random) {
    int total = 0;
    for (int w : kWeights)
        total += w;
    int n = static_cast<int>(Pick(random, static_cast<std::uint32_t>(total)));
    for (std::size_t i = 0; i < kWeights.size(); ++i) {
        if (n < kWeights[i]) return static_cast<SoakFault>(i);
        n -= kWeights[i];
    }
    return SoakFault::None;
}

// A step of the run that every run reaches: the blank check, a programming or a verify block
// of either area, the option-byte write.
std::string RunStep(std::mt19937& random, const JobSteps& j) {
    const std::uint32_t steps = 1 + 2 * (j.mainBlocks + j.dataBlocks) + j.optionWrites;
    std::uint32_t n = Pick(random, steps);
    if (n == 0) return "blank-check";
    n -= 1;
    for (const auto& [name, count] :
         {std::pair<const char*, std::uint32_t>{"program-main#", j.mainBlocks},
          {"read-main#", j.mainBlocks},
          {"program-eep#", j.dataBlocks},
          {"read-eep#", j.dataBlocks},
          {"write-option-bytes#", j.optionWrites}}) {
        if (n < count) return name + std::to_string(n + 1);
        n -= count;
    }
    return "blank-check";
}

// Fills the fault's vexlon-sim option and its effect; erases tells whether the run erases.
void Describe(SoakUnitPlan& u, std::mt19937& random, bool erases, const JobSteps& j) {
    using What = SoakExpect::What;
    std::string f;
    switch (u.fault) {
        case SoakFault::None:
            break;
        case SoakFault::Garbage:
            f = "garbage:" + std::to_string(1 + Pick(random, 256)) + "@" + RunStep(random, j);
            break;
        case SoakFault::Slow:
            f = "slow:" + std::to_string(20 + Pick(random, 380)) + "@" + RunStep(random, j);
            break;
        case SoakFault::NotBlank:
            f = "status:0x15@blank-check";
            break;
        case SoakFault::Protected:
            f = "status:" + Hex(std::array<std::uint8_t, 3>{0x10, 0x13, 0x5A}[Pick(random, 3)]) +
                "@blank-check";
            break;
        case SoakFault::Status: {
            const std::uint8_t code = kFailures[Pick(random, kFailures.size())];
            const bool atErase = Pick(random, 4) == 0;
            f = "status:" + Hex(code) + "@" + (atErase ? "erase#1" : RunStep(random, j));
            if (!atErase || erases) u.expect = {What::Status, code};
            break;
        }
        case SoakFault::WrongCheck:
            f = "wrong-check@" + RunStep(random, j);
            u.expect = {What::Status, 0x23};
            break;
        case SoakFault::BrokenFrame:
            f = "broken-frame@" + RunStep(random, j);
            u.expect = {What::Status, 0x2A};
            break;
        case SoakFault::NoReply:
            f = "no-reply@" + RunStep(random, j);
            u.expect = {What::TimeOut};
            break;
        case SoakFault::HangUp:
            // Request 3 is an erase or the first block; from 4 on every run is programming,
            // verifying or writing option bytes, up to its last request.
            f = "hangup-at-step:" + std::to_string(4 + Pick(random, j.LastRequest() - 3));
            u.expect = {What::HangUp};
            break;
        case SoakFault::TooSlow:
            // From the second block on a programming reply has 3 s; this one comes after 8.
            f = "slow:8000@program-main#" + std::to_string(2 + Pick(random, j.mainBlocks - 1));
            u.expect = {What::TimeOut};
            break;
        case SoakFault::Silent:
            f = "no-reply@identify";
            u.expect = {What::NotStarted};
            break;
        case SoakFault::kCount:
            break;
    }
    if (!f.empty()) u.simFaults.push_back(f);
    u.text = std::string(SoakFaultName(u.fault)) + (f.empty() ? "" : " (" + f + ")");
}

}  // namespace

const char* SoakJobName(SoakJob job) {
    static constexpr const char* kNames[] = {"main area", "main and data area",
                                             "main area and option bytes"};
    const auto i = static_cast<std::size_t>(job);
    return i < std::size(kNames) ? kNames[i] : "?";
}

const char* SoakFaultName(SoakFault fault) {
    static constexpr const char* kNames[] = {
        "none",        "garbage",      "slow",     "not blank", "protected", "failure status",
        "wrong check", "broken frame", "no reply", "hang-up",   "too slow",  "silent"};
    const auto i = static_cast<std::size_t>(fault);
    return i < std::size(kNames) ? kNames[i] : "?";
}

std::vector<std::string> SoakRunPlan::SimArguments() const {
    std::vector<std::string> args = {"--units", std::to_string(units.size()), "--chip-state",
                                     chipState};
    for (std::size_t i = 0; i < units.size(); ++i) {
        for (const std::string& f : units[i].simFaults) {
            args.push_back("--fault");
            args.push_back(std::to_string(i + 1) + ":" + f);
        }
    }
    return args;
}

SoakRunPlan DrawSoakRun(std::mt19937& random, int number, int units) {
    SoakRunPlan run;
    static constexpr const char* kStates[] = {"blank",      "blank",          "blank",
                                              "programmed", "read-protected", "write-protected"};
    run.chipState = kStates[Pick(random, std::size(kStates))];
    // The first runs take each job in turn.
    run.job = static_cast<SoakJob>(
        number < static_cast<int>(SoakJob::kCount) ? number : static_cast<int>(Pick(random, 3)));
    const JobSteps steps = StepsOf(run.job);
    for (int n = 0; n < units; ++n) {
        SoakUnitPlan u;
        const int index = number * units + n;
        u.fault = index < static_cast<int>(SoakFault::kCount) ? static_cast<SoakFault>(index)
                                                              : DrawFault(random);
        const bool erases = run.chipState != "blank" || u.fault == SoakFault::NotBlank ||
                            u.fault == SoakFault::Protected;
        Describe(u, random, erases, steps);
        u.noise = Pick(random, 6) == 0;
        if (u.noise) {
            u.simFaults.push_back("garbage:" + std::to_string(1 + Pick(random, 64)));
            u.text += " + garbage before every reply";
        }
        run.units.push_back(u);
    }
    return run;
}

}  // namespace vexlon::test
