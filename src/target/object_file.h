// The image-file library: Intel HEX, Motorola S-record and raw binary loaders and savers, the
// buffer fill and the two image checksums. Every loader is given its buffer's size, checks the
// whole file before it writes a byte, and never writes outside the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vexlon {

struct LoadResult {
    bool ok = false;
    std::string error;       // why the file was refused, naming the line where there is one
    std::string warning;     // accepted, but worth telling (a missing end record, say)
    std::uint32_t low = 0;   // HEX/S-record: lowest data address; binary: index of the first byte
    std::uint32_t high = 0;  // HEX/S-record: highest data address; binary: offset of the last
                             // byte written, counted from the first
};

// Every data byte of the file goes to buffer[address - base].
LoadResult DoOpenFile_HEX32_Routine(const std::string& path, std::uint32_t base,
                                    std::uint8_t* buffer, std::size_t bufferSize);
LoadResult DoOpenFile_SXx_Routine(const std::string& path, std::uint32_t base, std::uint8_t* buffer,
                                  std::size_t bufferSize);
// The file's bytes go to buffer[atIndex ..].
LoadResult DoOpenFile_BIN_Routine(const std::string& path, std::uint8_t* buffer,
                                  std::size_t bufferSize, std::size_t atIndex = 0);

// The same parsers over text already in memory (fuzzing, tests).
LoadResult ParseIntelHex(std::string_view text, std::uint32_t base, std::uint8_t* buffer,
                         std::size_t bufferSize);
LoadResult ParseSRecord(std::string_view text, std::uint32_t base, std::uint8_t* buffer,
                        std::size_t bufferSize);

// buffer[0 .. lastIndex] := fill.
void InitialDataBuffer(std::uint8_t* buffer, std::size_t lastIndex, std::uint8_t fill);
// The image's CRC checksum: the packet check value's shift-per-byte algorithm over the range.
std::uint16_t GetTolvarCheckSum(const std::uint8_t* buffer, std::size_t first, std::size_t last);
// The 16-bit sum of the range's bytes.
std::uint16_t GetBinaryCheckSum(const std::uint8_t* buffer, std::size_t first, std::size_t last);

// Savers; false with a reason in error when the file cannot be written.
bool DoSaveToBinaryFile(const std::string& path, const std::uint8_t* buffer, std::size_t first,
                        std::size_t last, std::string* error = nullptr);
// Intel HEX of addresses first..last, data from buffer[address - base].
bool SavInOffstBinaryToHexFileRT(const std::string& path, const std::uint8_t* buffer,
                                 std::uint32_t base, std::uint32_t first, std::uint32_t last,
                                 std::string* error = nullptr);
// Motorola S-record of addresses first..last, with the smallest address width that holds them.
bool SaveInOffstBinaryToMotFileRT(const std::string& path, const std::uint8_t* buffer,
                                  std::uint32_t base, std::uint32_t first, std::uint32_t last,
                                  std::string* error = nullptr);

}  // namespace vexlon
