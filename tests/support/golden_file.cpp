/*
 * Compares a transcript with its fixture line by line, or writes the fixture instead when
 * GoldenWriting is true. The report of a mismatch names the first differing line, the headings
 * above it in this run, both texts and the line's stored detail.
 */
#include "golden_file.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vexlon::test {

namespace {

std::vector<std::string> ReadLines(const std::string& path, bool& found) {
    // Binary mode keeps a carriage return as part of its line, and found only tells whether the
    // file could be opened.
    std::ifstream in(path, std::ios::binary);
    found = static_cast<bool>(in);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool WriteLines(const std::string& path, const std::vector<std::string>& lines) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // Each line, the last one too, ends with a newline, which ReadLines strips again.
    for (const std::string& line : lines)
        out << line << '\n';
    return static_cast<bool>(out.flush());
}

// The headings ("## ", "### ") above a line, so that a difference says where it lies.
std::string SectionOf(const std::vector<std::string>& lines, std::size_t at) {
    std::string step, section;
    for (std::size_t i = 0; i <= at && i < lines.size(); ++i) {
        // A step heading drops the section heading of the step before.
        if (lines[i].rfind("## ", 0) == 0) step = lines[i], section.clear();
        if (lines[i].rfind("### ", 0) == 0) section = lines[i];
    }
    return step + (section.empty() ? "" : " / " + section);
}

const std::string* LineAt(const std::vector<std::string>& lines, std::size_t at) {
    return at < lines.size() ? &lines[at] : nullptr;
}

}  // namespace

std::string GoldenPath(const std::string& name) {
    return std::string(VEXLON_SOURCE_DIR) + "/tests/golden/" + name;
}

bool GoldenWriting() {
    const char* value = std::getenv("VEXLON_GOLDEN_WRITE");
    // Only the exact value "1" switches to writing.
    return value && std::string(value) == "1";
}

std::string MatchGolden(const Transcript& transcript, const std::string& name) {
    const std::string path = GoldenPath(name);
    if (GoldenWriting())
        return WriteLines(path, transcript.lines) ? "" : "cannot write tests/golden/" + name;
    bool found = false;
    const std::vector<std::string> fixture = ReadLines(path, found);
    if (!found) return "no fixture tests/golden/" + name + ": run scripts/regenerate-golden";
    const std::vector<std::string>& now = transcript.lines;
    std::size_t at = 0;
    while (at < now.size() && at < fixture.size() && now[at] == fixture[at])
        ++at;
    if (at == now.size() && at == fixture.size()) return "";
    const std::string* was = LineAt(fixture, at);
    const std::string* is = LineAt(now, at);
    std::ostringstream out;
    out << "tests/golden/" << name << " differs from this run at line " << at + 1 << " ("
        << SectionOf(now, at) << "):\n"
        << "  fixture:  " << (was ? *was : "(end of file)") << "\n"
        << "  this run: " << (is ? *is : "(end of the transcript)") << "\n";
    // Details are keyed by the same zero-based index as at.
    const auto detail = transcript.details.find(at);
    if (detail != transcript.details.end()) out << "this run's line in full:\n" << detail->second;
    out << "(" << fixture.size() << " lines in the fixture, " << now.size()
        << " in this run; scripts/regenerate-golden makes the fixtures anew when a change of "
           "behaviour is meant)";
    return out.str();
}

}  // namespace vexlon::test
