// The text layer shared by the HEX and S-record parsers and savers: lines cut in place, hex
// digits decoded through a table, one record's digits turned into bytes with a precise reason
// when they cannot be.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vexlon::objfile {

// A record holds a count byte, at most 4 address bytes, a type, 255 data bytes and a checksum.
inline constexpr std::size_t kMaxRecordBytes = 262;

// -1 for a character that is no hex digit; both cases of a-f are digits.
inline constexpr std::array<std::int8_t, 256> kHexValue = [] {
    std::array<std::int8_t, 256> table{};
    for (auto& v : table)
        v = -1;
    for (int i = 0; i < 10; ++i)
        table['0' + i] = static_cast<std::int8_t>(i);
    for (int i = 0; i < 6; ++i) {
        table['a' + i] = static_cast<std::int8_t>(10 + i);
        table['A' + i] = static_cast<std::int8_t>(10 + i);
    }
    return table;
}();

// Decodes count bytes from digits already checked to be hex.
inline void DecodeDigits(const char* digits, std::size_t count, std::uint8_t* out) {
    for (std::size_t i = 0; i < count; ++i, digits += 2) {
        out[i] = static_cast<std::uint8_t>(kHexValue[static_cast<unsigned char>(digits[0])] * 16 +
                                           kHexValue[static_cast<unsigned char>(digits[1])]);
    }
}

// The lines of a text in memory. A line ends at LF, a CR before it and trailing blanks are
// dropped, and the last line needs no line end.
class LineReader {
  public:
    enum class Status { kLine, kEnd, kTooLong };

    explicit LineReader(std::string_view text) : text_(text) {}

    // A line without a line end within maxLength characters (plus some slack for trailing
    // blanks) is kTooLong, found without looking further into the text.
    Status Next(std::size_t maxLength, std::string_view* line);
    std::size_t Number() const { return number_; }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t number_ = 0;
};

struct RawRecord {
    std::array<std::uint8_t, kMaxRecordBytes> bytes;
    std::size_t size = 0;
};

// Decodes a record's hex digits. The first byte is the byte count; the record must hold
// count + extraBytes bytes in all. firstColumn is the line column of digits[0], for messages.
bool DecodeRecord(std::string_view digits, std::size_t firstColumn, std::size_t extraBytes,
                  RawRecord* record, std::string* reason);

// "line N: reason".
std::string LineError(std::size_t line, const std::string& reason);

// Hands every non-empty line of a record file to take(line, lineNumber, record) and stops at
// the first reason it gives back; the refusal names the line. Empty when every line was taken.
template <class Take>
std::string ReadRecordLines(std::string_view text, std::size_t maxLine, Take take) {
    LineReader lines(text);
    RawRecord record;
    std::string_view line;
    for (;;) {
        const auto status = lines.Next(maxLine, &line);
        if (status == LineReader::Status::kEnd) return {};
        if (status == LineReader::Status::kTooLong)
            return LineError(lines.Number(), "line is longer than any record can be");
        if (line.empty()) continue;
        if (std::string reason = take(line, lines.Number(), record); !reason.empty())
            return LineError(lines.Number(), reason);
    }
}

inline void AppendHexByte(std::string& out, std::uint32_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out.push_back(kDigits[(value >> 4) & 0xF]);
    out.push_back(kDigits[value & 0xF]);
}

}  // namespace vexlon::objfile
