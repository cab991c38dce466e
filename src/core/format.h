// printf-style formatting into std::string; the system's texts are printf patterns.
#pragma once

#include <cstdio>
#include <string>

namespace vexlon {

template <typename... Args>
std::string Format(const char* pattern, Args... args) {
    char small[256];
    int n = std::snprintf(small, sizeof small, pattern, args...);
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < sizeof small)
        return std::string(small, static_cast<std::size_t>(n));
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), pattern, args...);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// "0x%0.8x": an address as the system shows it.
inline std::string Hex8(unsigned long value) {
    return Format("0x%08lx", value);
}

}  // namespace vexlon
