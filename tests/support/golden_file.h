// A golden transcript: the lines a test run produced, compared with the committed fixture of
// tests/golden/, or written over it when VEXLON_GOLDEN_WRITE=1 (scripts/regenerate-golden).
// A line may carry a detail (a request's whole bytes) that the fixture does not hold but the
// message of a difference shows.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace vexlon::test {

struct Transcript {
    std::vector<std::string> lines;
    std::map<std::size_t, std::string> details;  // by line index

    void Add(const std::string& line) { lines.push_back(line); }
    void Add(const std::string& line, const std::string& detail) {
        details[lines.size()] = detail;
        lines.push_back(line);
    }
};

// The path of a fixture of tests/golden/ in the source tree.
std::string GoldenPath(const std::string& name);

// True when the fixtures are being made anew rather than checked.
bool GoldenWriting();

// Empty when the transcript equals the fixture, or when writing and the fixture was written;
// otherwise what went wrong: the first differing line with its section and both texts, and
// the line's detail.
std::string MatchGolden(const Transcript& transcript, const std::string& name);

}  // namespace vexlon::test
