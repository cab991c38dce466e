// The layers hold only while nothing includes upward: every include under src/ and sim/ is
// checked against the table of allowed includes in DESIGN.md, and so is the table itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace vexlon::test {
namespace {

namespace fs = std::filesystem;

using LayerTable = std::map<std::string, std::set<std::string>>;

// Reads the whole file as bytes; a file that cannot be opened gives an empty string, and an empty
// DESIGN.md then parses to an empty table, which the assertion in the first test reports.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The texts between backticks, in order.
std::vector<std::string> Quoted(const std::string& text) {
    // Takes backticks in pairs, so in "`a` `b`" the blank between the pairs is skipped and the
    // result is {"a", "b"}; a last backtick with no partner is dropped.
    std::vector<std::string> names;
    std::size_t at = 0;
    for (;;) {
        const std::size_t open = text.find('`', at);
        // With no opening backtick, close is set to npos as well, so the single check below ends
        // the loop in both cases.
        const std::size_t close = open == std::string::npos ? open : text.find('`', open + 1);
        if (close == std::string::npos) return names;
        names.push_back(text.substr(open + 1, close - open - 1));
        at = close + 1;
    }
}

// The rows "| `src/x` | `src/a` `src/b` |" of the section "## Allowed includes".
LayerTable ParseTable(const std::string& design) {
    // Gives an empty table when the heading is absent; a folder that appears in two rows gets the
    // union of both rows' names.
    LayerTable table;
    const std::size_t section = design.find("## Allowed includes");
    if (section == std::string::npos) return table;
    std::istringstream in(design.substr(section));
    std::string line;
    // Drops the heading line itself. The loop then stops at the next "## " heading; "### "
    // subheadings do not stop it, since their third character is not a blank.
    std::getline(in, line);
    while (std::getline(in, line) && line.rfind("## ", 0) != 0) {
        if (line.rfind("|", 0) != 0) continue;
        const std::size_t second = line.find('|', 1);
        if (second == std::string::npos) continue;
        const std::vector<std::string> folder = Quoted(line.substr(1, second - 1));
        // The header row "| Folder | May include |" and the "|---|---|" row hold no backticked
        // name, so they are skipped here, as is a first cell with two names.
        if (folder.size() != 1) continue;
        // Makes the row even when nothing follows it, as for "| `src/core` | |"; files of src/core
        // then count as named, with no includes allowed.
        std::set<std::string>& allowed = table[folder[0]];
        for (const std::string& name : Quoted(line.substr(second + 1)))
            allowed.insert(name);
    }
    return table;
}

// The quoted name of an #include line ("core/format.h"), or empty for any other line.
std::string IncludedName(const std::string& line) {
    // Blanks are allowed before and after the '#', so "  #  include \"channel/tick.h\"" still
    // counts. Angle-bracket includes give an empty name and are never checked.
    std::size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#') return {};
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line.compare(at, 7, "include") != 0) return {};
    at = line.find_first_not_of(" \t", at + 7);
    if (at == std::string::npos || line[at] != '"') return {};
    const std::size_t end = line.find('"', at + 1);
    return end == std::string::npos ? std::string() : line.substr(at + 1, end - at - 1);
}

// "src/channel" for src/channel/x.cpp and for src/platform/windows/y.h's "src/platform".
std::string FolderOf(const fs::path& relative) {
    // Joins the first two components of the path relative to root, so any deeper subfolder counts
    // as part of its second-level folder.
    auto it = relative.begin();
    const std::string top = it->generic_string();
    return ++it == relative.end() ? top : top + "/" + it->generic_string();
}

// The folder an include names: src/X or sim/X when one exists; empty for a file of the
// includer's own folder ("unit_job.h") or a name that is no folder of ours.
std::string IncludedFolder(const fs::path& root, const std::string& include) {
    // A name with no slash is left alone, as for "tick.h". The disk is asked whether the folder
    // exists, so "unit/model.h" maps to sim/unit only because src/unit does not exist; src wins
    // when both exist.
    const std::size_t slash = include.find('/');
    if (slash == std::string::npos) return {};
    const std::string first = include.substr(0, slash);
    for (const char* top : {"src", "sim"})
        if (fs::is_directory(root / top / first)) return std::string(top) + "/" + first;
    return {};
}

// Depth-first search over the table. A folder that is reached again while it is still on the
// current path closes a cycle.
std::vector<std::string> CycleFaults(const LayerTable& table) {
    std::vector<std::string> faults;
    // Unseen folders read as 0, because operator[] inserts a default of 0; a folder named only as
    // a target, with no row of its own, is visited and has no outgoing edges.
    std::map<std::string, int> state;  // 1 on the path, 2 done
    std::vector<std::string> path;
    auto visit = [&](auto&& self, const std::string& folder) -> void {
        state[folder] = 1;
        path.push_back(folder);
        const auto row = table.find(folder);
        if (row != table.end())
            for (const std::string& next : row->second) {
                if (state[next] == 1) {
                    std::string cycle;
                    // The printed path starts where the search began, so it can show folders that
                    // lead into the cycle. For src/a and src/b it gives "src/a -> src/b -> src/a".
                    for (const std::string& f : path)
                        cycle += f + " -> ";
                    faults.push_back("the table has a cycle: " + cycle + next);
                } else if (state[next] == 0) {
                    self(self, next);
                }
            }
        path.pop_back();
        // Marking the folder done makes each back edge get reported once, however many roots reach
        // it.
        state[folder] = 2;
    };
    for (const auto& [folder, allowed] : table)
        if (state[folder] == 0) visit(visit, folder);
    return faults;
}

// Every fault of the tree under root against the table: includes it does not allow, source
// folders it does not name, and cycles in it.
std::vector<std::string> LayerFaults(const fs::path& root, const LayerTable& table) {
    // Cycle faults come first, but the test compares the faults as a multiset, so order is not
    // part of the result.
    std::vector<std::string> faults = CycleFaults(table);
    std::set<std::string> unnamed;
    for (const char* top : {"src", "sim"}) {
        // A tree with no sim/ folder, or no src/ folder, is simply scanned without it.
        if (!fs::is_directory(root / top)) continue;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / top)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
            const fs::path relative = entry.path().lexically_relative(root);
            const std::string from = FolderOf(relative);
            const auto row = table.find(from);
            if (row == table.end()) {
                // The set lets a folder with many files produce one fault. Its includes are not
                // checked, since there is no row to check them against.
                if (unnamed.insert(from).second)
                    faults.push_back(from + " is not in the table of allowed includes");
                continue;
            }
            std::istringstream lines(ReadText(entry.path()));
            for (std::string line; std::getline(lines, line);) {
                const std::string name = IncludedName(line);
                const std::string to = name.empty() ? name : IncludedFolder(root, name);
                // Skipped: lines that are not includes, names that map to no folder of ours,
                // includes within the same folder, and folders the row allows.
                if (to.empty() || to == from || row->second.count(to)) continue;
                faults.push_back(relative.generic_string() + " includes \"" + name + "\": " + from +
                                 " may not include " + to);
            }
        }
    }
    return faults;
}

// Indents one fault per line so that the gtest failure message lists them readably.
std::string Lines(const std::vector<std::string>& faults) {
    std::string text;
    for (const std::string& f : faults)
        text += "  " + f + "\n";
    return text;
}

TEST(LayerIncludes, EveryIncludeFollowsTheTableOfDesignMd) {
    const fs::path root = VEXLON_SOURCE_DIR;
    const LayerTable table = ParseTable(ReadText(root / "DESIGN.md"));
    // Three rows known to exist guard against a missing or misread section, which would otherwise
    // surface as every folder being "not in the table".
    ASSERT_TRUE(table.count("src/core") && table.count("src/channel") && table.count("sim/unit"))
        << "DESIGN.md has no table of allowed includes";
    const std::vector<std::string> faults = LayerFaults(root, table);
    EXPECT_TRUE(faults.empty()) << Lines(faults);
}

// The check itself: a small tree with an upward include, a folder the table forgets and a
// table that runs in a circle.
TEST(LayerIncludes, FindsAnUpwardIncludeAnUnnamedFolderAndACycle) {
    const fs::path root =
        fs::temp_directory_path() / ("layer-includes-" + std::to_string(std::random_device{}()));
    fs::remove_all(root);
    auto write = [&](const std::string& file, const std::string& text) {
        fs::create_directories((root / file).parent_path());
        // The temporary stream is flushed and closed at the end of this statement, before the scan
        // reads the file.
        std::ofstream(root / file) << text;
    };
    // An include within src/core and an angle-bracket include: neither gives a fault.
    write("src/core/clock.h", "#include <string>\n#include \"core/format.h\"\n");
    // src/channel may include src/core, and "tick.h" has no slash, so it is ignored.
    write("src/channel/tick.cpp", "#include \"core/clock.h\"\n#include \"tick.h\"\n");
    write("src/protocol/codec.cpp", "  #  include \"channel/tick.h\"  // upward\n");
    // src/extra has no row, so this file gives exactly one fault and its include is never looked
    // at.
    write("src/extra/x.cpp", "#include \"core/clock.h\"\n");
    // "unit/model.h" maps to sim/unit, the file's own folder, and src/protocol is allowed, so this
    // file gives no fault.
    write("sim/unit/model.cpp", "#include \"unit/model.h\"\n#include \"protocol/codec.h\"\n");
    const LayerTable table = ParseTable(
        "## Allowed includes\n\n| Folder | May include |\n"
        "|---|---|\n| `src/core` | |\n"
        "| `src/protocol` | `src/core` |\n"
        "| `src/channel` | `src/core` `src/protocol` |\n"
        "| `sim/unit` | `src/core` `src/protocol` |\n"
        "| `src/a` | `src/b` |\n| `src/b` | `src/a` |\n");
    const std::vector<std::string> faults = LayerFaults(root, table);
    // Removed before the comparison so that the temporary tree is not left behind whatever the
    // result.
    fs::remove_all(root);
    const std::vector<std::string> expected = {
        "the table has a cycle: src/a -> src/b -> src/a",
        "src/extra is not in the table of allowed includes",
        "src/protocol/codec.cpp includes \"channel/tick.h\": src/protocol may not include "
        "src/channel",
    };
    // Compared as multisets, because recursive_directory_iterator visits entries in an unspecified
    // order.
    std::multiset<std::string> got(faults.begin(), faults.end());
    EXPECT_EQ(got, std::multiset<std::string>(expected.begin(), expected.end())) << Lines(faults);
}

}  // namespace
}  // namespace vexlon::test
