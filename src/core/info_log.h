// The information log: the ordered lines of the main window's log pane. Every part of the
// system appends to it; the run log and the result logs save it whole.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/clock.h"

namespace vexlon {

class InfoLog {
  public:
    static constexpr const char* kSeparator = "...........................................";

    explicit InfoLog(Clock& clock) : clock_(clock) {}

    // "> " + long time + " " + text.
    void AddInfoLine(const std::string& text);
    // "> " + long time + " Channel n: " + text.
    void ChannelLog(int channel, const std::string& text);
    // The separator of 43 full stops, without time stamp.
    void AddSeparator() { AddRaw(kSeparator); }
    void AddEmpty() { AddRaw(""); }
    // A line exactly as given, without time stamp.
    void AddRaw(const std::string& line);

    void Clear();
    const std::vector<std::string>& Lines() const { return lines_; }
    std::string Text() const;  // lines joined by "\n"

    // Called after every appended line (the window shows it, the CLI prints it) and after Clear
    // (with an empty line index of -1).
    std::function<void(int index, const std::string& line)> onChange;

  private:
    Clock& clock_;
    std::vector<std::string> lines_;
};

}  // namespace vexlon
