/*
 * Lists the part catalogue and resolves a part name typed on the command line. A name is looked up
 * first through FindPart, then by a comparison that ignores trailing blanks and letter case. When
 * both fail, UnknownPartMessage ranks the catalogue names by edit distance and offers up to three
 * of them. All of them walk the vendor groups in order, indexing PartNames and PartAt by group and
 * position.
 */
#include "cli/cli_parts.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

namespace vexlon::cli {

namespace {

// The radio buttons the window chooses a vendor group with.
constexpr const char* kGroupNames[kVendorGroups] = {"LKS", "CPT", "FG"};

// What an operator types of a name: no trailing blank, one case.
std::string Typed(const std::string& name) {
    // Only trailing spaces are dropped and leading ones are kept: "ab12  " becomes "AB12".
    std::string s = name;
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Levenshtein distance kept in one row, where insertion, deletion and substitution each cost 1.
// diagonal keeps the previous row's value before it is overwritten. "ABC" to "ABD" gives 1, and
// "AB" to "ABCD" gives 2.
std::size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Whole kilobytes are shown as KB: 65536 gives "64 KB", 1000 gives "1000 bytes", and 0 gives
// "none".
std::string Size(unsigned bytes) {
    if (bytes == 0) return "none";
    return bytes % 1024 == 0 ? std::to_string(bytes / 1024) + " KB"
                             : std::to_string(bytes) + " bytes";
}

}  // namespace

std::string PartsList() {
    std::string text;
    for (int group = 0; group < kVendorGroups; ++group) {
        for (std::size_t i = 0; i < PartNames(group).size(); ++i) {
            const std::optional<CatalogueEntry> e = PartAt(group, static_cast<int>(i));
            std::string name = e->name;
            while (!name.empty() && name.back() == ' ')
                name.pop_back();
            // flashSizeKB is multiplied back to bytes so Size can choose the unit; eepSize is
            // already in bytes.
            text += name + "\t" + kGroupNames[group] + "\tflash " +
                    Size(static_cast<unsigned>(e->flashSizeKB) * 1024) + "\tdata area " +
                    Size(e->eepSize) + "\n";
        }
    }
    return text;
}

std::optional<CatalogueEntry> FindTypedPart(const std::string& name) {
    // The exact lookup comes first. Failing that, the first name in group order that matches
    // ignoring case and trailing blanks wins.
    if (auto entry = FindPart(name)) return entry;
    const std::string typed = Typed(name);
    for (int group = 0; group < kVendorGroups; ++group) {
        const auto& names = PartNames(group);
        for (std::size_t i = 0; i < names.size(); ++i)
            if (Typed(names[i]) == typed) return PartAt(group, static_cast<int>(i));
    }
    return std::nullopt;
}

std::string UnknownPartMessage(const std::string& name) {
    // A typing slip or a wrong size or package letter is near; a name of another family is
    // not, and suggesting something for it would only mislead.
    const std::string typed = Typed(name);
    // A name is near when its distance is at most a quarter of the typed length, but never under
    // 2: a 12-character name allows 3, and an 8-character name allows 2.
    const std::size_t nearEnough = std::max<std::size_t>(2, typed.size() / 4);
    std::vector<std::pair<std::size_t, std::string>> near;
    for (int group = 0; group < kVendorGroups; ++group) {
        for (const std::string& part : PartNames(group)) {
            const std::size_t d = EditDistance(typed, Typed(part));
            std::string shown = part;
            while (!shown.empty() && shown.back() == ' ')
                shown.pop_back();
            if (d <= nearEnough) near.emplace_back(d, shown);
        }
    }
    // The stable sort keeps catalogue order among equal distances, and the loop below shows at
    // most three names.
    std::stable_sort(near.begin(), near.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string message = "unknown part \"" + name + "\"";
    if (near.empty()) return message + " (vexlon-cli parts lists the catalogue)";
    message += "; the closest names: ";
    for (std::size_t i = 0; i < near.size() && i < 3; ++i)
        message += (i ? ", " : "") + near[i].second;
    return message;
}

}  // namespace vexlon::cli
