// Masks for what differs between two runs of a program that are otherwise alike: the clock's
// times of day, and given texts such as the paths of temporary folders and terminals.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vexlon::test {

class OutputMasks {
  public:
    // Every occurrence of text becomes maskedAs; longer texts are replaced first, so that a
    // path is never cut by a shorter one it begins with.
    void Add(const std::string& text, const std::string& maskedAs);
    // Replaces the texts, then every time of day ("9:30:15", "09:30:15") with "hh:mm:ss".
    std::string Apply(std::string text) const;

  private:
    std::vector<std::pair<std::string, std::string>> texts_;
};

}  // namespace vexlon::test
