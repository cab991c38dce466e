// Fuzz target: the reader of typed numbers, against a reference built on std::from_chars: the
// same texts are numbers, with the same values; every other text gets the standard message.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/number.h"
#include "fuzz_host.h"

namespace vexlon::fuzz {
namespace {

// Leading blanks, an optional sign, "$" or "0x" for hexadecimal, then digits only. Decimal
// values must fit a signed 64-bit integer; hexadecimal ones are 64-bit patterns.
std::optional<std::int64_t> Reference(std::string_view text) {
    std::size_t i = text.find_first_not_of(" \t");
    if (i == std::string_view::npos) return std::nullopt;
    const bool negative = text[i] == '-';
    if (text[i] == '-' || text[i] == '+') ++i;
    int base = 10;
    if (text.substr(i).starts_with("$")) {
        base = 16;
        i += 1;
    } else if (text.substr(i).starts_with("0x") || text.substr(i).starts_with("0X")) {
        base = 16;
        i += 2;
    }
    const std::string_view digits = text.substr(std::min(i, text.size()));
    if (digits.empty() || digits[0] == '+' || digits[0] == '-') return std::nullopt;
    std::uint64_t magnitude = 0;
    const auto [end, ec] =
        std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    if (base == 10 && magnitude > std::uint64_t{INT64_MAX} + (negative ? 1 : 0))
        return std::nullopt;
    return static_cast<std::int64_t>(negative ? 0 - magnitude : magnitude);
}

}  // namespace
}  // namespace vexlon::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vexlon;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const NumberResult result = ReadInteger(text);
    const auto expected = fuzz::Reference(text);
    fuzz::Require(result.value == expected, "the reader and the reference disagree");
    if (!result) fuzz::Require(result.error == NotAnIntegerMessage(text), "wrong message");
    return 0;
}
