// Standard output of a run: the information log as it is written, the port list and the JSON
// object. A reader that has gone (a pipe closed, a terminal hung up, a full disk) must not end
// the run in the middle of programming; the run goes on and ends with the failure noted.
#pragma once

#include <string>

namespace vexlon::cli {

// A write to a pipe nobody reads fails with an error from now on instead of ending the program.
void KeepRunningWithoutReader();

class RunOutput {
  public:
    // Writes the text and a line end and hands it on at once.
    void Line(const std::string& text);
    // Whether some output could not be written.
    bool Failed() const { return failed_; }

  private:
    bool failed_ = false;
};

}  // namespace vexlon::cli
