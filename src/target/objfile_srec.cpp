// Motorola S-record: S0 header, S1/S2/S3 data with 16/24/32-bit addresses, S5/S6 counts of the
// data records before them, S7/S8/S9 end records. S4 is reserved and refused.
//
// A file is complete when it ends in an end record or in a count record (srec_cat writes S5 and
// no S9). One that ends otherwise is read with a warning, and its caller told, as it may have
// been cut at a line's end; a file cut in the middle of a line is refused anyway.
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

// "Sn" and 2 * (count, up to 255 bytes of address, data and checksum) digits.
constexpr std::size_t kMaxSrecLine = 2 + 2 * 256;

// Address bytes of S0 .. S9; 0 for the reserved S4.
constexpr std::size_t kAddressWidth[10] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};

struct SrecState {
    explicit SrecState(std::string_view text) : spans(text) {}
    objfile::SpanList spans;
    std::size_t dataRecords = 0;
    std::size_t endLine = 0;
    std::size_t lastLine = 0;
    bool endsInCount = false;  // the last record read is a count record
};

// Takes one checked record; the reason it is refused otherwise.
std::string TakeRecord(unsigned type, const RawRecord& record, std::string_view line, std::size_t n,
                       SrecState& state) {
    const std::size_t width = kAddressWidth[type];
    const std::uint8_t* bytes = record.bytes.data();
    const std::size_t count = bytes[0];
    if (count < width + 1)
        return Format("byte count %zu is below the %zu address bytes and the checksum of an S%u",
                      count, width, type);
    std::uint64_t address = 0;
    for (std::size_t i = 0; i < width; ++i)
        address = (address << 8) | bytes[1 + i];
    const std::size_t size = count - width - 1;
    state.endsInCount = type == 5 || type == 6;
    if (type >= 1 && type <= 3) {
        // The data digits follow "Sn", the count and the address.
        if (!state.spans.Add(address, line.data() + 4 + 2 * width, size, n))
            return "data run past the 32-bit address space";
        ++state.dataRecords;
    } else if (type == 5 || type == 6) {
        if (size != 0) return Format("count record S%u carries data (%zu bytes)", type, size);
        if (address != state.dataRecords)
            return Format("count record says %llu data records, the file has %zu before it",
                          static_cast<unsigned long long>(address), state.dataRecords);
    } else if (type >= 7) {
        if (size != 0) return Format("end record S%u carries data (%zu bytes)", type, size);
        state.endLine = n;
    }
    return {};  // S0, the header, names the file and means nothing to the image
}

// Checks and takes one line; the reason it is refused otherwise.
std::string TakeLine(std::string_view line, std::size_t n, RawRecord& record, SrecState& state) {
    state.lastLine = n;
    if (state.endLine != 0) return Format("record after the end record of line %zu", state.endLine);
    if (line[0] != 'S') return "record does not start with 'S'";
    if (line.size() < 2 || line[1] < '0' || line[1] > '9' || line[1] == '4')
        return Format("unknown record type '%s'", std::string(line.substr(0, 2)).c_str());
    const auto type = static_cast<unsigned>(line[1] - '0');
    std::string reason;
    if (!objfile::DecodeRecord(line.substr(2), 3, 1, &record, &reason)) return reason;
    unsigned sum = 0;
    for (std::size_t i = 0; i + 1 < record.size; ++i)
        sum += record.bytes[i];
    const unsigned given = record.bytes[record.size - 1];
    const unsigned needed = ~sum & 0xFF;
    if (given != needed)
        return Format("checksum is 0x%02X, the record needs 0x%02X", given, needed);
    return TakeRecord(type, record, line, n, state);
}

}  // namespace

LoadResult ParseSRecord(std::string_view text, std::uint32_t base, std::uint8_t* buffer,
                        std::size_t bufferSize, const LoadWindow* window) {
    if (text.empty()) return Refused("the file is empty");
    if (text.size() > objfile::kMaxTextFileSize) return Refused(objfile::kTextTooLarge);
    SrecState state(text);
    const std::string error = ReadRecordLines(
        text, kMaxSrecLine, [&state](std::string_view line, std::size_t n, RawRecord& record) {
            return TakeLine(line, n, record, state);
        });
    if (!error.empty()) return Refused(error);
    FileExtent extent;
    extent.complete = state.endLine != 0 || state.endsInCount;
    extent.lastLine = state.lastLine;
    LoadResult result = state.spans.Place(base, buffer, bufferSize, window, extent);
    if (result.ok && !extent.complete)
        result.warning =
            "the file has no end record (S7, S8 or S9) nor a count record at its end; it may be "
            "incomplete";
    return result;
}

LoadResult DoOpenFile_SXx_Routine(const std::string& path, std::uint32_t base, std::uint8_t* buffer,
                                  std::size_t bufferSize, const LoadWindow* window) {
    return objfile::LoadTextFile(path, [&](std::string_view text) {
        return ParseSRecord(text, base, buffer, bufferSize, window);
    });
}

}  // namespace vexlon
