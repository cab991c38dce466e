// The Intel HEX saver: 16 data bytes per record, an 04 record wherever the upper 16 address bits
// change (none for a range below 64 KB), and the 01 end record.
#include <algorithm>
#include <string>

#include "target/object_file.h"
#include "target/objfile_io.h"
#include "target/objfile_save.h"
#include "target/objfile_text.h"

namespace vexlon {
namespace {

// Writes one ':'-led record of count, offset high and low, type, data and a checksum that brings
// the sum of all bytes to 0 modulo 256; the end record 00 00 00 01 sums to 1, so its checksum is
// 0xFF.
void AppendRecord(std::string& out, unsigned type, std::uint32_t offset, const std::uint8_t* data,
                  std::size_t size) {
    const unsigned head[4] = {static_cast<unsigned>(size), (offset >> 8) & 0xFF, offset & 0xFF,
                              type};
    unsigned sum = 0;
    out.push_back(':');
    for (unsigned b : head) {
        objfile::AppendHexByte(out, b);
        sum += b;
    }
    for (std::size_t i = 0; i < size; ++i) {
        objfile::AppendHexByte(out, data[i]);
        sum += data[i];
    }
    objfile::AppendHexByte(out, (0x100 - (sum & 0xFF)) & 0xFF);
    out += objfile::kSaveLineEnd;
}

}  // namespace

bool SavInOffstBinaryToHexFileRT(const std::string& path, const std::uint8_t* buffer,
                                 std::uint32_t base, std::uint32_t first, std::uint32_t last,
                                 std::string* error) {
    // The loop relies on last >= first and first >= base, the two things CheckSaveRange refuses
    // otherwise.
    if (!objfile::CheckSaveRange(base, first, last, error)) return false;
    const std::uint64_t end = std::uint64_t{last} + 1;  // 64 bits: last may be 0xFFFFFFFF
    std::string out;
    // A full 16-byte record line is 45 characters (':', 42 digits, CR LF); the two spare records
    // make room for the end record and a few 04 records.
    out.reserve(static_cast<std::size_t>((end - first) / objfile::kSaveRecordBytes + 2) * 45);
    std::uint64_t upper = 0;
    for (std::uint64_t address = first; address < end;) {
        // next is the following multiple of 16, or end: first 0x1005 makes a first record of 11
        // bytes, 0x1005..0x100F, and every later record starts aligned.
        const std::uint64_t next =
            std::min(end, (address / objfile::kSaveRecordBytes + 1) * objfile::kSaveRecordBytes);
        // upper starts at 0, so a range below 64 KB writes no 04 record, and crossing 0x10000
        // writes one holding 0001.
        if ((address >> 16) != upper) {
            upper = address >> 16;
            const std::uint8_t value[2] = {static_cast<std::uint8_t>(upper >> 8),
                                           static_cast<std::uint8_t>(upper)};
            AppendRecord(out, 0x04, 0, value, 2);
        }
        // The record carries only the low 16 address bits; its bytes come from buffer index
        // address - base.
        AppendRecord(out, 0x00, static_cast<std::uint32_t>(address & 0xFFFF),
                     buffer + (address - base), static_cast<std::size_t>(next - address));
        address = next;
    }
    AppendRecord(out, 0x01, 0, nullptr, 0);
    return objfile::WriteWholeFile(path, out, error);
}

}  // namespace vexlon
