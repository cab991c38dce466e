// One of the unit's own runs: it programs the chip in its socket from the downloaded job and
// tells each stage in run reports, spaced by the simulated operation times.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "sim_chip.h"
#include "unit_faults.h"
#include "unit_job.h"

namespace vexlon::sim {

// An 8-byte run report (0xFD, stage, result, progress, total, check byte) and when it is due.
struct ScheduledReport {
    std::uint64_t dueMs = 0;
    std::array<std::uint8_t, 8> bytes{};
};

// Builds the run report of a stage with its check byte.
std::array<std::uint8_t, 8> MakeRunReport(std::uint8_t stage, std::uint8_t result,
                                          std::uint16_t progress, std::uint16_t total);

class OfflineRun {
  public:
    static constexpr std::size_t kMaxReports = SimChip::kMaxFlashKB / 4 + 16;

    // Carries the run out on the chip at once and schedules its reports from startMs on. A
    // forced result replaces the result of an otherwise good run.
    void Plan(SimChip& chip, const UnitJob& job, const FlashTimes& times, std::uint64_t startMs,
              std::optional<std::uint8_t> forcedResult);

    bool pending() const { return next_ < count_; }
    const ScheduledReport& next() const { return reports_[next_]; }
    void Pop() { ++next_; }
    std::uint8_t result() const { return result_; }

  private:
    void Add(std::uint8_t stage, std::uint8_t result, std::uint16_t progress, std::uint16_t total);
    // Returns the failing status, or 0.
    std::uint8_t Program(SimChip& chip, const UnitJob& job, const FlashTimes& times);
    std::uint8_t Verify(SimChip& chip, const UnitJob& job, const FlashTimes& times);

    std::array<ScheduledReport, kMaxReports> reports_{};
    std::size_t count_ = 0;
    std::size_t next_ = 0;
    std::uint64_t at_ = 0;
    std::uint8_t result_ = 0;
};

}  // namespace vexlon::sim
