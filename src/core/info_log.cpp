/*
 * Appends each escaped line to memory and reports it to onChange. When memory reaches moveAt_,
 * MoveOldest appends all but the newest kept_ lines to the spill file and drops them from memory.
 * WriteTo puts out the spill file first and memory after it, so every line comes out in order.
 */
#include "core/info_log.h"

#include <algorithm>

#include "core/control_bytes.h"
#include "core/format.h"

namespace vexlon {

namespace {

std::size_t Batch(std::size_t kept) {
    // Kept 100000 gives a batch of 25000, so a move starts at 125000 lines and leaves 100000 in
    // memory.
    return std::max<std::size_t>(1, kept / 4);
}

}  // namespace

void InfoLog::AddInfoLine(const std::string& text) {
    AddRaw("> " + clock_.LongTime() + " " + text);
}

void InfoLog::ChannelLog(int channel, const std::string& text) {
    AddRaw("> " + clock_.LongTime() + Format(" Channel %d: ", channel) + text);
}

void InfoLog::AddRaw(const std::string& line) {
    // One entry is one line in every view and file of the log, whatever texts from outside the
    // line carries.
    memory_.push_back(EscapeControlBytes(line));
    // The index counts moved lines too, so it keeps rising across moves.
    if (onChange) onChange(static_cast<int>(LineCount() - 1), memory_.back());
    // moving_ stops the notice that MoveOldest itself adds from starting a nested move.
    if (memory_.size() >= moveAt_ && !moving_) MoveOldest();
}

void InfoLog::MoveOldest() {
    moving_ = true;
    const std::size_t count = memory_.size() - kept_;
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i) {
        bytes += memory_[i];
        bytes += "\r\n";
    }
    std::string error;
    if (spill_.Append(bytes, &error)) {
        memory_.erase(memory_.begin(), memory_.begin() + static_cast<std::ptrdiff_t>(count));
        movedLines_ += count;
        moveAt_ = kept_ + Batch(kept_);
        // A notice is given only when the previous move had failed.
        if (moveFailed_) AddInfoLine("Older lines of the information log are written out again.");
        moveFailed_ = false;
    } else {
        // The lines stay in memory; the next try waits for another batch.
        moveAt_ = memory_.size() + Batch(kept_);
        // Only the first failure of a run is reported, not each retry.
        if (!moveFailed_)
            AddInfoLine(
                "Older lines of the information log stay in memory, as they cannot be "
                "written out: " +
                error);
        moveFailed_ = true;
    }
    moving_ = false;
}

void InfoLog::Clear() {
    memory_.clear();
    spill_.Reset();
    movedLines_ = 0;
    moveAt_ = kept_ + Batch(kept_);
    moveFailed_ = false;
    // An index of -1 tells views to empty themselves.
    if (onChange) onChange(-1, {});
}

bool InfoLog::WriteTo(std::FILE* out, std::string* error) const {
    if (!spill_.CopyTo(out, error)) return false;
    for (const std::string& line : memory_) {
        if (std::fwrite(line.data(), 1, line.size(), out) != line.size() ||
            std::fwrite("\r\n", 1, 2, out) != 2)
            return false;  // the caller knows out and says why
    }
    return true;
}

void InfoLog::SetKeptLines(std::size_t lines) {
    kept_ = std::max<std::size_t>(1, lines);
    moveAt_ = kept_ + Batch(kept_);
    // A lower kept number moves lines at once when memory already reaches the new threshold.
    if (memory_.size() >= moveAt_) MoveOldest();
}

}  // namespace vexlon
