/*
 * Simulates a standalone programming run. Plan resets the schedule and runs each stage on the chip
 * at once, in a fixed order: fit, blank check, optional erase, program, verify, option bytes,
 * lock. Add records one report per stage, stamped with the clock before that stage's time is
 * added. The caller drains the reports with pending, next and Pop as they come due. A failing
 * stage skips the rest and goes straight to the result report.
 */
#include "offline_run.h"

#include <algorithm>
#include <cstring>

namespace vexlon::sim {

namespace {

constexpr std::uint8_t kStageStart = 0x10;
constexpr std::uint8_t kStageBlankCheck = 0x20;
constexpr std::uint8_t kStageErase = 0x30;
constexpr std::uint8_t kStageProgramMain = 0x40;
constexpr std::uint8_t kStageProgramData = 0x50;
constexpr std::uint8_t kStageVerifyMain = 0x70;
constexpr std::uint8_t kStageVerifyData = 0x80;
constexpr std::uint8_t kStageOptionBytes = 0xA0;
constexpr std::uint8_t kStageResult = 0xF0;

constexpr std::uint8_t kStopWhenNotBlank = 0x01;
constexpr std::uint8_t kWriteDataArea = 0x10;
constexpr std::uint8_t kLockChip = 0x80;
constexpr std::uint8_t kWriteOptionBytes = 0x20;

}  // namespace

std::array<std::uint8_t, 8> MakeRunReport(std::uint8_t stage, std::uint8_t result,
                                          std::uint16_t progress, std::uint16_t total) {
    std::array<std::uint8_t, 8> r{0xFD,
                                  stage,
                                  result,
                                  static_cast<std::uint8_t>(progress),
                                  static_cast<std::uint8_t>(progress >> 8),
                                  static_cast<std::uint8_t>(total),
                                  static_cast<std::uint8_t>(total >> 8),
                                  0};
    // The check byte makes all eight bytes sum to zero modulo 256: if the first seven sum to 0x30,
    // r[7] is 0xD0, and a sum of zero yields 0.
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < 7; ++i)
        sum = static_cast<std::uint8_t>(sum + r[i]);
    r[7] = static_cast<std::uint8_t>(0x100 - sum);
    return r;
}

void OfflineRun::Add(std::uint8_t stage, std::uint8_t result, std::uint16_t progress,
                     std::uint16_t total) {
    // Reports past kMaxReports are dropped silently; the run itself still goes on.
    if (count_ == reports_.size()) return;
    reports_[count_++] = {at_, MakeRunReport(stage, result, progress, total)};
}

std::uint8_t OfflineRun::Program(SimChip& chip, const UnitJob& job, const FlashTimes& times) {
    const auto totalKB = job.part.flashSizeKB;
    // One report and one block write per 4 KB: a 64 KB part gives progress 0, 4, up to 60, each
    // with total 64.
    for (std::uint16_t kb = 0; kb < totalKB; kb = static_cast<std::uint16_t>(kb + 4)) {
        Add(kStageProgramMain, 0, kb, totalKB);
        at_ += times.programBlockMs;
        const std::uint8_t s = chip.ProgramMain(std::size_t{1024} * kb, &job.memory[1024u * kb]);
        if (s != status::kOk) return s;
    }
    if (!(job.programFlags & kWriteDataArea) || job.dataBytes == 0) return status::kOk;
    // Rounded up to whole kilobytes and capped by the chip's data area: 256 bytes give 1.
    const auto dataKB =
        static_cast<std::uint16_t>((std::min(job.dataBytes, chip.dataBytes()) + 1023) / 1024);
    Add(kStageProgramData, 0, 0, dataKB);
    at_ += times.programBlockMs;
    return chip.ProgramData(0, &job.memory[job.mainBytes()]);
}

std::uint8_t OfflineRun::Verify(SimChip& chip, const UnitJob& job, const FlashTimes& times) {
    Add(kStageVerifyMain, 0, 0, 0);
    // Verify time scales with the 4 KB blocks read: 64 KB costs sixteen times readBlockMs.
    at_ += std::uint64_t{times.readBlockMs} * (job.part.flashSizeKB / 4u);
    if (std::memcmp(chip.flash(), job.memory.data(), job.mainBytes()) != 0)
        return status::kVerifyFailed;
    if (!(job.programFlags & kWriteDataArea) || job.dataBytes == 0) return status::kOk;
    Add(kStageVerifyData, 0, 0, 0);
    at_ += times.readBlockMs;
    const std::size_t n = std::min(job.dataBytes, chip.dataBytes());
    if (std::memcmp(chip.data(), &job.memory[job.mainBytes()], n) != 0)
        return status::kVerifyFailed;
    return status::kOk;
}

void OfflineRun::Plan(SimChip& chip, const UnitJob& job, const FlashTimes& times,
                      std::uint64_t startMs, std::optional<std::uint8_t> forcedResult) {
    count_ = next_ = 0;
    at_ = startMs;
    std::uint8_t failure = chip.Fit(job.part);
    if (failure == status::kOk) {
        Add(kStageStart, 0, 0, 0);
        Add(kStageBlankCheck, 0, 0, 0);
        at_ += times.blankCheckMs;
        const std::uint8_t blank = chip.BlankCheck();
        // A chip that is not blank fails only when the job asks to stop. Otherwise any non-ok
        // blank check, protection included, leads to an erase, which also clears both protection
        // flags.
        if (blank == status::kNotBlank && (job.programFlags & kStopWhenNotBlank)) {
            failure = blank;
        } else if (blank != status::kOk) {
            Add(kStageErase, 0, 0, 0);
            at_ += times.eraseMs;
            chip.Erase();
        }
    }
    if (failure == status::kOk) failure = Program(chip, job, times);
    if (failure == status::kOk) failure = Verify(chip, job, times);
    if (failure == status::kOk && (job.supplyFlags & kWriteOptionBytes)) {
        Add(kStageOptionBytes, 0, 0, 0);
        at_ += times.optionBytesMs;
        chip.WriteOptionBytes(job.optionArea.data());
    }
    if (failure == status::kOk && (job.programFlags & kLockChip)) chip.readProtected = true;
    // A failing status always wins; only a clean run can take the forced result, and without one
    // it gets kGood.
    result_ = failure != status::kOk ? failure : forcedResult.value_or(status::kGood);
    Add(kStageResult, result_, 0, 0);
}

}  // namespace vexlon::sim
