// The one reader for numbers that the operator types: decimal, or hexadecimal with a "0x" or
// "$" prefix, leading blanks allowed. Anything else is refused with the toolkit's wording.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vexlon {

struct NumberResult {
    std::optional<std::int64_t> value;
    std::string error;  // "'%s' is not a valid integer value" when value is empty
    explicit operator bool() const { return value.has_value(); }
};

// Reads a 64-bit integer. A leading '-' is accepted for decimal numbers; hexadecimal values
// are taken as unsigned 64-bit patterns. Trailing characters make the text invalid.
NumberResult ReadInteger(std::string_view text);

// The toolkit's conversion-error message for a text.
std::string NotAnIntegerMessage(std::string_view text);

}  // namespace vexlon
