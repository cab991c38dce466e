// The S-record saver: an S0 header with the file's name, 16 data bytes per record in the
// smallest of S1/S2/S3 that holds the last address, an S5 (or S6) count of the data records
// when it fits, and the matching S9/S8/S7 end record giving the first address as start.
#include <algorithm>
#include <filesystem>
#include <string>

#include "core/file_path.h"
#include "target/object_file.h"
#include "target/objfile_io.h"
#include "target/objfile_save.h"
#include "target/objfile_text.h"

namespace vexlon {
namespace {

constexpr std::size_t kMaxHeaderBytes = 64;

void AppendRecord(std::string& out, unsigned type, std::size_t width, std::uint64_t address,
                  const std::uint8_t* data, std::size_t size) {
    const auto count = static_cast<unsigned>(width + size + 1);
    unsigned sum = count;
    out.push_back('S');
    out.push_back(static_cast<char>('0' + type));
    objfile::AppendHexByte(out, count);
    for (std::size_t i = width; i-- > 0;) {
        const auto b = static_cast<unsigned>(address >> (8 * i)) & 0xFF;
        objfile::AppendHexByte(out, b);
        sum += b;
    }
    for (std::size_t i = 0; i < size; ++i) {
        objfile::AppendHexByte(out, data[i]);
        sum += data[i];
    }
    objfile::AppendHexByte(out, ~sum & 0xFF);
    out += objfile::kSaveLineEnd;
}

void AppendHeader(std::string& out, const std::string& path) {
    std::string name = Utf8FromPath(PathFromUtf8(path).filename());
    if (name.size() > kMaxHeaderBytes) name.resize(kMaxHeaderBytes);
    AppendRecord(out, 0, 2, 0, reinterpret_cast<const std::uint8_t*>(name.data()), name.size());
}

}  // namespace

bool SaveInOffstBinaryToMotFileRT(const std::string& path, const std::uint8_t* buffer,
                                  std::uint32_t base, std::uint32_t first, std::uint32_t last,
                                  std::string* error) {
    if (!objfile::CheckSaveRange(base, first, last, error)) return false;
    const std::size_t width = last <= 0xFFFF ? 2 : last <= 0xFFFFFF ? 3 : 4;
    const auto dataType = static_cast<unsigned>(width - 1);  // S1, S2, S3
    const auto endType = static_cast<unsigned>(11 - width);  // S9, S8, S7
    const std::uint64_t end = std::uint64_t{last} + 1;       // 64 bits: last may be 0xFFFFFFFF
    std::string out;
    out.reserve(static_cast<std::size_t>((end - first) / objfile::kSaveRecordBytes + 4) * 48);
    AppendHeader(out, path);
    std::size_t records = 0;
    for (std::uint64_t address = first; address < end; ++records) {
        const std::uint64_t next =
            std::min(end, (address / objfile::kSaveRecordBytes + 1) * objfile::kSaveRecordBytes);
        AppendRecord(out, dataType, width, address, buffer + (address - base),
                     static_cast<std::size_t>(next - address));
        address = next;
    }
    if (records <= 0xFFFF) {
        AppendRecord(out, 5, 2, records, nullptr, 0);
    } else if (records <= 0xFFFFFF) {
        AppendRecord(out, 6, 3, records, nullptr, 0);
    }
    AppendRecord(out, endType, width, first, nullptr, 0);
    return objfile::WriteWholeFile(path, out, error);
}

}  // namespace vexlon
