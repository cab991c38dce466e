// Intel HEX: record types 00 (data), 01 (end of file), 02 (extended segment address), 03 (start
// segment address), 04 (extended linear address) and 05 (start linear address).
//
// Addresses: after an 04 record the address is (upper 16 bits << 16) + offset, running on
// linearly when a record's data pass a 64-KB boundary. After an 02 record it is segment * 16 +
// offset, and the offset wraps within its 64 KB: a record at offset 0xFFF8 with 16 bytes puts
// its last 8 bytes at segment * 16 + 0. This is the 8086 addressing the 02 record stands for,
// and what srec_cat does. The later of the two record kinds decides.
//
// A file without an end-of-file record is read with a warning, and its caller told, as it may
// have been cut at a line's end; a file cut in the middle of a line is refused anyway.
#include <algorithm>
#include <string>

#include "core/format.h"
#include "target/object_file.h"
#include "target/objfile_io.h"
#include "target/objfile_spans.h"
#include "target/objfile_text.h"

namespace vexlon {
namespace {

using objfile::RawRecord;
using objfile::ReadRecordLines;
using objfile::Refused;

// ':' and 2 * (count, 2 address bytes, type, 255 data bytes, checksum) digits.
constexpr std::size_t kMaxHexLine = 1 + 2 * 260;
constexpr std::size_t kHexOverhead = 5;    // bytes of a record besides its data
constexpr std::size_t kHexDataColumn = 9;  // ':', count, address and type come first

struct HexAddressing {
    std::uint64_t upper = 0;    // 04: bits 16..31
    std::uint64_t segment = 0;  // 02: segment * 16
    bool segmented = false;

    // False when the data run past 4 GB.
    bool AddData(objfile::SpanList& spans, std::uint32_t offset, const char* digits,
                 std::size_t size, std::size_t line) const {
        if (!segmented) return spans.Add((upper << 16) + offset, digits, size, line);
        const std::size_t first = std::min<std::size_t>(size, 0x10000 - offset);
        return spans.Add(segment + offset, digits, first, line) &&
               spans.Add(segment, digits + 2 * first, size - first, line);
    }
};

// The reason a record of the given type and length is refused; empty when it is fine.
std::string CheckRecordShape(unsigned type, std::size_t count) {
    std::size_t needed = 0;
    const char* kind = "";
    switch (type) {
        case 0x00:
            return {};
        case 0x01:
            if (count == 0) return {};
            return Format("end-of-file record carries data (%zu bytes)", count);
        case 0x02:
        case 0x04:
            needed = 2;
            kind = "extended address";
            break;
        case 0x03:
        case 0x05:
            needed = 4;
            kind = "start address";
            break;
        default:
            return Format("unknown record type %02X", type);
    }
    if (count == needed) return {};
    return Format("%s record (type %02X) must hold %zu bytes, not %zu", kind, type, needed, count);
}

struct HexState {
    explicit HexState(std::string_view text) : spans(text) {}
    objfile::SpanList spans;
    HexAddressing addressing;
    std::size_t endLine = 0;
    std::size_t lastLine = 0;
};

// Checks and takes one line; the reason it is refused otherwise.
std::string TakeLine(std::string_view line, std::size_t n, RawRecord& record, HexState& state) {
    state.lastLine = n;
    if (state.endLine != 0)
        return Format("record after the end-of-file record of line %zu", state.endLine);
    if (line[0] != ':') return "record does not start with ':'";
    std::string reason;
    if (!objfile::DecodeRecord(line.substr(1), 2, kHexOverhead, &record, &reason)) return reason;
    const std::uint8_t* bytes = record.bytes.data();
    unsigned sum = 0;
    for (std::size_t i = 0; i < record.size; ++i)
        sum += bytes[i];
    if ((sum & 0xFF) != 0) {
        const unsigned given = bytes[record.size - 1];
        return Format("checksum is 0x%02X, the record needs 0x%02X", given, (given - sum) & 0xFF);
    }
    const std::size_t count = bytes[0];
    const unsigned type = bytes[3];
    if (reason = CheckRecordShape(type, count); !reason.empty()) return reason;
    const auto value = [bytes] { return (std::uint32_t{bytes[4]} << 8) | bytes[5]; };
    switch (type) {
        case 0x00:
            if (!state.addressing.AddData(state.spans, (std::uint32_t{bytes[1]} << 8) | bytes[2],
                                          line.data() + kHexDataColumn, count, n))
                return "data run past the 32-bit address space";
            break;
        case 0x01:
            state.endLine = n;
            break;
        case 0x02:
            state.addressing.segment = std::uint64_t{value()} << 4;
            state.addressing.segmented = true;
            break;
        case 0x04:
            state.addressing.upper = value();
            state.addressing.segmented = false;
            break;
        default:  // start addresses mean nothing to an image
            break;
    }
    return {};
}

}  // namespace

LoadResult ParseIntelHex(std::string_view text, std::uint32_t base, std::uint8_t* buffer,
                         std::size_t bufferSize, const LoadWindow* window) {
    if (text.empty()) return Refused("the file is empty");
    if (text.size() > objfile::kMaxTextFileSize) return Refused(objfile::kTextTooLarge);
    HexState state(text);
    const std::string error = ReadRecordLines(
        text, kMaxHexLine, [&state](std::string_view line, std::size_t n, RawRecord& record) {
            return TakeLine(line, n, record, state);
        });
    if (!error.empty()) return Refused(error);
    FileExtent extent;
    extent.complete = state.endLine != 0;
    extent.lastLine = state.lastLine;
    LoadResult result = state.spans.Place(base, buffer, bufferSize, window, extent);
    if (result.ok && state.endLine == 0)
        result.warning = "the file has no end-of-file record (type 01); it may be incomplete";
    return result;
}

LoadResult DoOpenFile_HEX32_Routine(const std::string& path, std::uint32_t base,
                                    std::uint8_t* buffer, std::size_t bufferSize,
                                    const LoadWindow* window) {
    return objfile::LoadTextFile(path, [&](std::string_view text) {
        return ParseIntelHex(text, base, buffer, bufferSize, window);
    });
}

}  // namespace vexlon
