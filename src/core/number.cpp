/*
 * Parses a decimal or hexadecimal integer ("$" or "0x" prefix), with an optional sign after
 * leading spaces or tabs. Any other character, a trailing space included, gives the "not a valid
 * integer" message in place of a value.
 */
#include "core/number.h"

#include "core/format.h"

namespace vexlon {

std::string NotAnIntegerMessage(std::string_view text) {
    return "'" + std::string(text) + "' is not a valid integer value";
}

namespace {

int DigitValue(char c, int base) {
    int v = -1;
    if (c >= '0' && c <= '9')
        v = c - '0';
    else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
    // A digit at or above the base is rejected, e.g. 'a' in base 10.
    return v < base ? v : -1;
}

}  // namespace

NumberResult ReadInteger(std::string_view text) {
    NumberResult result;
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // A text with no digits after the sign or prefix, such as "-" or "0x", is rejected.
    if (i == text.size()) {
        result.error = NotAnIntegerMessage(text);
        return result;
    }
    std::uint64_t value = 0;
    // For decimal the limit is 2^63, so "-9223372036854775808" fits; hex may use all 64 bits.
    const std::uint64_t limit = base == 16 ? UINT64_MAX : static_cast<std::uint64_t>(INT64_MAX) + 1;
    for (; i < text.size(); ++i) {
        int d = DigitValue(text[i], base);
        // Checks value * base + d <= limit before the multiplication, so the sum can never wrap.
        if (d < 0 ||
            value > (limit - static_cast<std::uint64_t>(d)) / static_cast<std::uint64_t>(base)) {
            result.error = NotAnIntegerMessage(text);
            return result;
        }
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
    }
    // Without a minus sign, a decimal value above INT64_MAX is rejected.
    if (base == 10 && !negative && value > static_cast<std::uint64_t>(INT64_MAX)) {
        result.error = NotAnIntegerMessage(text);
        return result;
    }
    // The negation is done on the unsigned value before the cast, so 2^63 becomes INT64_MIN.
    result.value = static_cast<std::int64_t>(negative ? 0 - value : value);
    return result;
}

}  // namespace vexlon
