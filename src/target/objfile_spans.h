// The data a HEX or S-record file holds, gathered before any of it is placed: for every record
// its address, line and where its data digits lie in the text. Placing checks all of it against
// the buffer and for conflicting overlaps first, so a refused file writes nothing; only then are
// the digits decoded, straight into the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "target/object_file.h"

namespace vexlon::objfile {

inline LoadResult Refused(std::string error) {
    LoadResult result;
    result.error = std::move(error);
    return result;
}

class SpanList {
  public:
    // The text whose digits the spans refer to; it must outlive the list.
    explicit SpanList(std::string_view text);

    // size bytes at address, their (checked) hex digits starting at digits, inside the text.
    // Addresses are taken in 64 bits: false, and nothing added, when the data run past 4 GB.
    bool Add(std::uint64_t address, const char* digits, std::size_t size, std::size_t line);

    // Checks every span against the buffer (buffer[address - base], bufferSize bytes) and
    // checks that overlapping spans agree; then decodes them into it and reports the range.
    // With a window, spans are checked against it instead: the bytes outside are counted, the
    // judge is asked, and only the bytes inside are placed. extent brings what the parser knows
    // (complete, lastLine).
    LoadResult Place(std::uint32_t base, std::uint8_t* buffer, std::size_t bufferSize,
                     const LoadWindow* window = nullptr, FileExtent extent = {});

  private:
    struct Span {
        std::uint32_t address;
        std::uint32_t digits;  // offset into the text
        std::uint32_t size;
        std::uint32_t line;
    };

    void Decode(const Span& s, std::uint8_t* out) const;
    bool CheckBounds(std::uint32_t base, std::size_t bufferSize, LoadResult* result) const;
    bool CheckOverlaps(LoadResult* result);
    void Measure(std::uint64_t first, std::uint64_t last, FileExtent* extent) const;
    LoadResult PlaceInside(std::uint32_t base, std::uint8_t* buffer, std::uint64_t first,
                           std::uint64_t last) const;
    std::string ConflictError(std::size_t i, std::uint64_t at, unsigned byte,
                              unsigned earlierByte) const;

    std::string_view text_;
    std::vector<Span> spans_;
};

}  // namespace vexlon::objfile
