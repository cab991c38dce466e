/*
 * Builds the unit models the server drives and turns --fault texts into the model's fault plans.
 * ReadModelFault reads each fault's KIND and ARG, and ReadWhere reads its @WHERE, both against the
 * kOperations name table, which also feeds the help text and the event log. ModelUnit adapts a
 * UnitModel to UnitEndpoint: it forwards bytes and the model's replies, moves the model's clock up
 * to the server's, and puts parts into the socket while off-line. It also logs requests and
 * adopted configurations when asked.
 */
#include "unit_factory.h"

#include <charconv>
#include <cstdio>
#include <string_view>

#include "unit/unit_model.h"

namespace vexlon::sim {

namespace {

struct OperationName {
    std::string_view name;
    Operation op;
};

// One table serves parsing, logging and help, so a name added here is at once accepted in @WHERE,
// printed in the event log and listed in the help.
constexpr OperationName kOperations[] = {
    {"any", Operation::Any},
    {"identify", Operation::Identify},
    {"configure", Operation::Configure},
    {"download-block", Operation::DownloadBlock},
    {"restart", Operation::Restart},
    {"erase", Operation::Erase},
    {"blank-check", Operation::BlankCheck},
    {"program-main", Operation::ProgramMain},
    {"program-eep", Operation::ProgramEep},
    {"read-main", Operation::ReadMain},
    {"read-eep", Operation::ReadEep},
    {"write-option-bytes", Operation::WriteOptionBytes},
    {"read-option-bytes", Operation::ReadOptionBytes},
    {"read-chip-id", Operation::ReadChipId},
    {"read-address", Operation::ReadAddress},
    {"firmware-block", Operation::FirmwareBlock},
    {"firmware-end", Operation::FirmwareEnd},
    {"offline-run", Operation::OfflineRun},
};

std::string_view NameOf(Operation op) {
    for (const OperationName& o : kOperations)
        if (o.op == op) return o.name;
    return "unknown";
}

// Decimal, or hexadecimal with 0x.
bool ReadUnsigned(std::string_view text, std::uint32_t& value) {
    int base = 10;
    // A bare "0x" is read as decimal and fails at the 'x'; "0x" followed by digits is hexadecimal,
    // so 0x15 gives 21.
    if (text.size() > 2 && (text.substr(0, 2) == "0x" || text.substr(0, 2) == "0X")) {
        text.remove_prefix(2);
        base = 16;
    }
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, value, base);
    return !text.empty() && ec == std::errc{} && p == end;
}

// OPERATION, OPERATION#N or #N (the N-th request of any kind, every frame counted).
std::string ReadWhere(std::string_view where, FaultPlan& plan) {
    if (where.empty()) return {};
    const std::size_t hash = where.find('#');
    const std::string_view name = where.substr(0, hash);
    if (hash != std::string_view::npos) {
        std::uint32_t n = 0;
        if (!ReadUnsigned(where.substr(hash + 1), n) || n == 0)
            return "--fault: '#' wants a number of 1 or more";
        (name.empty() ? plan.atRequest : plan.occurrence) = n;
    }
    if (name.empty()) return {};
    for (const OperationName& o : kOperations)
        if (o.name == name) {
            plan.operation = o.op;
            return {};
        }
    return "--fault: unknown request '" + std::string(name) + "'";
}

// The request names, comma-separated, on lines of at most 96 characters indented by two.
std::string RequestNames() {
    std::string out;
    std::string line = " ";
    for (const OperationName& o : kOperations) {
        // The last name gets no comma, and a line is broken before a word would push it past 96
        // characters.
        const std::string word = std::string(o.name) + (&o == std::end(kOperations) - 1 ? "" : ",");
        if (line.size() + 1 + word.size() > 96) {
            out += line + "\n";
            line = " ";
        }
        line += " " + word;
    }
    return out + line + "\n";
}

// Refuses values above max; status allows up to 255 so its cast to uint8_t keeps the value, and
// garbage allows up to 256, which fits uint16_t.
std::string ReadArgument(const FaultOption& f, std::uint32_t max, std::uint32_t& value) {
    if (!ReadUnsigned(f.arg, value) || value > max)
        return "--fault: " + f.kind + " wants a number up to " + std::to_string(max);
    return {};
}

std::string ReadModelFault(const FaultOption& f, FaultPlan& plan) {
    std::uint32_t v = 0;
    std::string error;
    if (f.kind == "no-reply") {
        plan.fault = Fault::NoReply;
    } else if (f.kind == "wrong-check") {
        plan.fault = Fault::WrongCheck;
    } else if (f.kind == "broken-frame") {
        plan.fault = Fault::BrokenFrame;
    } else if (f.kind == "status") {
        plan.fault = Fault::Status;
        error = ReadArgument(f, 255, v);
        plan.status = static_cast<std::uint8_t>(v);
    } else if (f.kind == "garbage") {
        plan.fault = Fault::Garbage;
        // Without an argument, garbageCount keeps the plan's own default.
        if (!f.arg.empty()) {
            error = ReadArgument(f, 256, v);
            plan.garbageCount = static_cast<std::uint16_t>(v);
        }
    } else if (f.kind == "slow") {
        plan.fault = Fault::Slow;
        error = ReadArgument(f, 600000, v);
        plan.delayMs = v;
    } else {
        return "--fault: unknown kind '" + f.kind + "'";
    }
    // WHERE is read only once KIND and ARG are sound, so any error about them is the one reported.
    if (error.empty()) error = ReadWhere(f.where, plan);
    return error;
}

// A unit model served by the server. Its clock follows the server's; in off-line mode the
// operator puts a part (in the chosen chip state) into the socket every interval, once the host
// has started off-line programming: a unit that a download restarted waits, unless asked not to,
// so that its runs do not fill the host's log and records with parts nobody asked for.
class ModelUnit final : public UnitEndpoint {
  public:
    ModelUnit(int number, const SimOptions& o)
        : model_(static_cast<std::uint32_t>(number)),
          chipState_(o.chipState),
          intervalMs_(o.reportIntervalMs),
          partsAfterDownload_(o.partsAfterDownload),
          number_(number) {
        // The model's replies go out through this unit's transmit, which the lambda reads at each
        // call, so transmit may be set after construction.
        model_.transmit = [this](const std::uint8_t* d, std::size_t n) { transmit(d, n); };
        // Each unit opens the same path in append mode on its own, so the lines of all units go
        // into one file.
        if (!o.eventLogPath.empty()) log_ = std::fopen(o.eventLogPath.c_str(), "a");
        if (log_) {
            model_.onRequest = [this, number](Operation op) {
                const std::string_view name = NameOf(op);
                std::fprintf(log_, "unit %d %.*s\n", number, static_cast<int>(name.size()),
                             name.data());
                std::fflush(log_);
            };
        }
        if (!o.configLogPath.empty()) configLog_ = std::fopen(o.configLogPath.c_str(), "a");
        // The socket holds a part in the chosen state before any request arrives.
        model_.chip().Insert(chipState_);
        for (const FaultOption& f : o.faults) {
            FaultPlan plan;
            // Faults of other units, hang-up faults and faults that do not parse are skipped here
            // without an error.
            if (f.unit == number && !IsHangupFault(f.kind) && ReadModelFault(f, plan).empty())
                model_.AddFault(plan);
        }
    }

    void Receive(const std::uint8_t* data, std::size_t length) override {
        model_.Receive(data, length);
        // A change in the model's adopted value marks a newly taken configuration block, which is
        // logged once per change as hex bytes.
        if (configLog_ && model_.job().adopted != adopted_) {
            adopted_ = model_.job().adopted;
            std::fprintf(configLog_, "unit %d", number_);
            for (const std::uint8_t b : model_.job().config)
                std::fprintf(configLog_, " %02x", b);
            std::fputc('\n', configLog_);
            std::fflush(configLog_);
        }
    }

    void Advance(std::uint64_t nowMs) override {
        // The model keeps its own clock and is moved forward by the difference only, never back.
        if (nowMs > model_.NowMs()) model_.Advance(nowMs - model_.NowMs());
        // A unit put off-line by a download's restart gets no parts unless partsAfterDownload is
        // set.
        const bool asked = !model_.offlineByDownload() || partsAfterDownload_;
        if (!model_.offline() || !asked || intervalMs_ == 0) {
            // Leaving off-line resets the timer, so a new off-line period waits a full interval
            // again.
            nextPartMs_ = kNever;
            return;
        }
        // The first part comes one interval after the pass that first finds the unit off-line:
        // with 2000 ms, off-line at 5000 gives parts at 7000, 9000 and so on, each measured from
        // when the last one went in.
        if (nextPartMs_ == kNever) nextPartMs_ = nowMs + intervalMs_;
        if (nowMs < nextPartMs_) return;
        nextPartMs_ = nowMs + intervalMs_;
        model_.chip().Insert(chipState_);
        model_.StartOfflineRun(false);
    }

    std::uint64_t NextDueMs() const override {
        // The server wakes for whichever comes first, the model's own work or the next part.
        return std::min<std::uint64_t>(model_.NextDueMs(), nextPartMs_);
    }

    ~ModelUnit() override {
        if (log_) std::fclose(log_);
        if (configLog_) std::fclose(configLog_);
    }
    ModelUnit(const ModelUnit&) = delete;
    ModelUnit& operator=(const ModelUnit&) = delete;

  private:
    UnitModel model_;
    ChipState chipState_;
    unsigned intervalMs_;
    bool partsAfterDownload_;
    std::uint64_t nextPartMs_ = kNever;
    std::FILE* log_ = nullptr;        // the event log, when one is kept
    std::FILE* configLog_ = nullptr;  // the configuration log, when one is kept
    int number_;
    std::uint32_t adopted_ = 0;
};

}  // namespace

// Returns the error text of the first model fault that does not parse, in the order given; hang-up
// faults are skipped, since those are for the server itself.
std::string CheckModelFaults(const SimOptions& options) {
    for (const FaultOption& f : options.faults) {
        FaultPlan plan;
        if (IsHangupFault(f.kind)) continue;
        if (std::string e = ReadModelFault(f, plan); !e.empty()) return e;
    }
    return {};
}

std::unique_ptr<UnitEndpoint> MakeUnit(int number, const SimOptions& options) {
    return std::make_unique<ModelUnit>(number, options);
}

std::string ModelFaultHelp() {
    return R"(
Fault kinds carried out by the unit model; @WHERE picks the requests hit (default: all):
  no-reply            the request is lost, neither carried out nor answered
  wrong-check         the reply carries a wrong check value
  broken-frame        the reply's frame holds an invalid escape
  status:CODE         the request is not carried out; the reply is status CODE (0x.. or
                      decimal); @offline-run: an off-line run ends with result CODE
  garbage[:COUNT]     COUNT noise bytes (default 4, at most 256) go out before the reply;
                      they hold 0xDB and end in two 0xC0, the last of which the reply's
                      frame opens after
  slow:MS             the reply goes out MS milliseconds later
WHERE is REQUEST (every one of them), REQUEST#N (the N-th of them) or #N (the N-th request
of any kind, every frame counted, the sync frame is 1). REQUEST is one of:
)" + RequestNames() +
           "Example: --fault 3:status:0x15@blank-check --fault 5:no-reply@#2\n";
}

}  // namespace vexlon::sim
