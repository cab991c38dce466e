/*
 * Masks the added texts by plain replacement, longest first, then every time of day, found by a
 * scan that tests each position with TimeAt.
 */
#include "output_masks.h"

#include <algorithm>
#include <cctype>

namespace vexlon::test {

namespace {

bool Digit(const std::string& s, std::size_t at) {
    return at < s.size() && std::isdigit(static_cast<unsigned char>(s[at]));
}

// The length of a time of day at `at` (one or two digits, then ":dd:dd"), 0 when none.
std::size_t TimeAt(const std::string& s, std::size_t at) {
    // A digit that follows a digit starts no time. For "09:30:15", i starts at 2, checks ":30" and
    // ":15", stops at 8 and returns 8; a ninth digit would make it 0.
    if (!Digit(s, at) || (at > 0 && Digit(s, at - 1))) return 0;
    std::size_t i = at + (Digit(s, at + 1) ? 2 : 1);
    for (int part = 0; part < 2; ++part, i += 3)
        if (i >= s.size() || s[i] != ':' || !Digit(s, i + 1) || !Digit(s, i + 2)) return 0;
    return Digit(s, i) ? 0 : i - at;
}

}  // namespace

void OutputMasks::Add(const std::string& text, const std::string& maskedAs) {
    if (text.empty()) return;
    texts_.emplace_back(text, maskedAs);
    std::stable_sort(texts_.begin(), texts_.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
}

std::string OutputMasks::Apply(std::string text) const {
    for (const auto& [from, to] : texts_)
        for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
            text.replace(at, from.size(), to);
    for (std::size_t at = 0; at < text.size(); ++at)
        if (const std::size_t n = TimeAt(text, at)) text.replace(at, n, "hh:mm:ss");
    return text;
}

}  // namespace vexlon::test
