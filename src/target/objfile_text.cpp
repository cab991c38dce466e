/*
 * Splits an object file's text into lines and turns one record's hex digits into bytes, with a
 * precise reason whenever it cannot. LineReader::Next cuts each line in place from a bounded
 * window of the text and drops a trailing CR and blanks. DecodeRecord takes the byte count from
 * the first two digits, checks the digit length against count plus extraBytes, and decodes
 * everything in one pass; it looks for the offending character only after a bad digit has turned
 * up. LineError puts the line number in front of any reason.
 */
#include "target/objfile_text.h"

#include <algorithm>
#include <cstring>

#include "core/format.h"

namespace vexlon::objfile {
namespace {

// Blanks after a record are tolerated; this many more characters are looked at for a line end.
constexpr std::size_t kTrailingSlack = 64;

bool IsTrailingBlank(char c) {
    return c == '\r' || c == ' ' || c == '\t';
}

std::string CharName(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x21 && u < 0x7F) return Format("'%c'", c);
    return Format("0x%02X", u);
}

int HexPair(const char* p) {
    const int hi = kHexValue[static_cast<unsigned char>(p[0])];
    const int lo = kHexValue[static_cast<unsigned char>(p[1])];
    // kHexValue gives -1 for a non-digit, and the OR of two values in 0..15 is never negative, so
    // a negative OR means one digit was bad: '4' and 'G' give 4 | -1 = -1.
    return (hi | lo) < 0 ? -1 : hi * 16 + lo;
}

// The reason for the first character of digits that is no hex digit; empty when there is none.
std::string NonHexReason(std::string_view digits, std::size_t firstColumn) {
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (kHexValue[static_cast<unsigned char>(digits[i])] < 0)
            return Format("non-hex character %s in column %zu", CharName(digits[i]).c_str(),
                          firstColumn + i);
    }
    return {};
}

// Why digits, whose length does not match their byte count, are refused.
std::string MismatchReason(std::string_view digits, std::size_t firstColumn, std::size_t count,
                           std::size_t expected) {
    if (std::string nonHex = NonHexReason(digits, firstColumn); !nonHex.empty()) return nonHex;
    // The checks go in this order: non-hex first, then odd length, then wrong length. With count
    // 0x10 and extraBytes 1, 17 bytes (34 digits) are expected, so 30 digits reads "record cut
    // short ... holds 15".
    if (digits.size() % 2 != 0) return Format("odd number of hex digits (%zu)", digits.size());
    return Format("%s: the byte count 0x%02zX asks for %zu bytes, the line holds %zu",
                  digits.size() < 2 * expected ? "record cut short" : "digits after the checksum",
                  count, expected, digits.size() / 2);
}

}  // namespace

LineReader::Status LineReader::Next(std::size_t maxLength, std::string_view* line) {
    if (pos_ >= text_.size()) return Status::kEnd;
    // The number also goes up for a line that turns out too long, so the error names that line.
    ++number_;
    const std::size_t rest = text_.size() - pos_;
    // Searching only maxLength + kTrailingSlack characters refuses an endless line without
    // scanning the whole text. If no LF is found but the window reaches the end of the text, the
    // rest is the unterminated last line.
    const std::size_t window = std::min(rest, maxLength + kTrailingSlack);
    const char* start = text_.data() + pos_;
    const auto* lf = static_cast<const char*>(std::memchr(start, '\n', window));
    std::size_t length = 0;
    if (lf) {
        length = static_cast<std::size_t>(lf - start);
        pos_ += length + 1;
    } else if (rest == window) {
        length = rest;
        pos_ = text_.size();
    } else {
        return Status::kTooLong;
    }
    // A line of nothing but blanks comes out empty, and ReadRecordLines skips empty lines.
    while (length > 0 && IsTrailingBlank(start[length - 1]))
        --length;
    *line = std::string_view(start, length);
    return Status::kLine;
}

bool DecodeRecord(std::string_view digits, std::size_t firstColumn, std::size_t extraBytes,
                  RawRecord* record, std::string* reason) {
    const int count = digits.size() < 2 ? -1 : HexPair(digits.data());
    if (count < 0) {
        *reason = digits.size() < 2 ? "record too short to hold a byte count"
                                    : NonHexReason(digits.substr(0, 2), firstColumn);
        return false;
    }
    // Example: with count 0x13 and extraBytes 1, the record needs 20 bytes, which is exactly 40
    // digits.
    const std::size_t expected = static_cast<std::size_t>(count) + extraBytes;
    if (digits.size() != 2 * expected) {
        *reason = MismatchReason(digits, firstColumn, static_cast<std::size_t>(count), expected);
        return false;
    }
    // Decode first, look for the culprit only when some digit was bad.
    int bad = 0;
    const char* d = digits.data();
    for (std::size_t i = 0; i < expected; ++i, d += 2) {
        const int hi = kHexValue[static_cast<unsigned char>(d[0])];
        const int lo = kHexValue[static_cast<unsigned char>(d[1])];
        // Any -1 makes bad negative and keeps it negative, so one test after the loop covers every
        // digit.
        bad |= hi | lo;
        record->bytes[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    if (bad < 0) {
        *reason = NonHexReason(digits, firstColumn);
        return false;
    }
    // size is set only on success; after a refusal the bytes are partly written and must not be
    // read.
    record->size = expected;
    return true;
}

std::string LineError(std::size_t line, const std::string& reason) {
    return Format("line %zu: %s", line, reason.c_str());
}

}  // namespace vexlon::objfile
