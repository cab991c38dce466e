// The information log: the ordered lines of the main window's log pane. Every part of the
// system appends to it; the run log and the result logs save it whole. A shift of off-line
// counting adds lines without end, so only the newest lines stay in memory: older ones move,
// a large batch at a time, to a temporary file of the log's own, from which the writers read
// them back. Should that file fail, the lines stay in memory and the log says so once.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/spill_file.h"

namespace vexlon {

class InfoLog {
  public:
    static constexpr const char* kSeparator = "...........................................";
    // How many of the newest lines memory keeps (and a view shows).
    static constexpr std::size_t kKeptLines = 100000;

    explicit InfoLog(Clock& clock) : clock_(clock) {}
    InfoLog(const InfoLog&) = delete;
    InfoLog& operator=(const InfoLog&) = delete;

    // Every line, whichever call adds it, has its bytes below 0x20 written out
    // (EscapeControlBytes): no text from outside can start a line of its own.
    // "> " + long time + " " + text.
    void AddInfoLine(const std::string& text);
    // "> " + long time + " Channel n: " + text.
    void ChannelLog(int channel, const std::string& text);
    // The separator of 43 full stops, without time stamp.
    void AddSeparator() { AddRaw(kSeparator); }
    void AddEmpty() { AddRaw(""); }
    // A line as given, without time stamp.
    void AddRaw(const std::string& line);

    void Clear();

    // The newest lines in order: all of them up to the kept number, and never fewer than that.
    // What a view shows; a file that is to hold the log is written with WriteTo.
    const std::vector<std::string>& NewestLines() const { return memory_; }
    // Every line since the start or the last Clear, in memory or not.
    std::uint64_t LineCount() const { return movedLines_ + memory_.size(); }
    // Writes every line since the start or the last Clear, each followed by CR LF. False when
    // the moved lines cannot be read back (the reason in error) or out cannot take them.
    bool WriteTo(std::FILE* out, std::string* error) const;

    // How many lines memory keeps; older ones leave in batches of a quarter of that.
    void SetKeptLines(std::size_t lines);
    std::size_t KeptLines() const { return kept_; }
    // Where the moved lines go; empty (the default): the system's temporary folder.
    void SetSpillFolder(const std::string& folder) { spill_.SetFolder(folder); }

    // Called after every appended line, with its index since the start or the last Clear (the
    // window shows it, the CLI prints it), and after Clear with an index of -1.
    std::function<void(int index, const std::string& line)> onChange;

  private:
    void MoveOldest();

    Clock& clock_;
    std::vector<std::string> memory_;
    std::uint64_t movedLines_ = 0;
    std::size_t kept_ = kKeptLines;
    // The next move is tried when memory holds this many lines.
    std::size_t moveAt_ = kKeptLines + kKeptLines / 4;
    bool moving_ = false;
    bool moveFailed_ = false;
    SpillFile spill_;
};

}  // namespace vexlon
