// The image-file library: Intel HEX, Motorola S-record and raw binary loaders and savers, the
// buffer fill and the two image checksums. Every loader is given its buffer's size, checks the
// whole file before it writes a byte, and never writes outside the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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
    // With a window, low and high are those of the bytes placed, inside it.
};

// What a checked file holds, told before any byte of it is placed.
struct FileExtent {
    std::uint32_t low = 0;     // lowest data address
    std::uint32_t high = 0;    // highest data address
    std::uint64_t bytes = 0;   // data bytes, each address counted once
    std::uint64_t inside = 0;  // of them, those inside the load window
    bool complete = true;      // a record file ends in its end record (or a count record)
    std::size_t lastLine = 0;  // the number of the last line read
};

// The addresses a load may fill. Bytes outside are counted and never placed, so that a file is
// never cut without the caller knowing. judge sees the extent before a byte is placed: an empty
// answer places the file, any other refuses it with that reason and leaves the buffer as it was.
struct LoadWindow {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::function<std::string(const FileExtent&)> judge;
};

// Every data byte of the file goes to buffer[address - base]. Without a window, data outside the
// buffer refuse the file; with one, only bytes inside the window (and the buffer) are placed.
LoadResult DoOpenFile_HEX32_Routine(const std::string& path, std::uint32_t base,
                                    std::uint8_t* buffer, std::size_t bufferSize,
                                    const LoadWindow* window = nullptr);
LoadResult DoOpenFile_SXx_Routine(const std::string& path, std::uint32_t base, std::uint8_t* buffer,
                                  std::size_t bufferSize, const LoadWindow* window = nullptr);
// The file's bytes go to buffer[atIndex ..].
LoadResult DoOpenFile_BIN_Routine(const std::string& path, std::uint8_t* buffer,
                                  std::size_t bufferSize, std::size_t atIndex = 0);
// The same with buffer index 0 at target address base: only the bytes inside the window are
// placed, the judge deciding first.
LoadResult DoOpenFile_BIN_Routine(const std::string& path, std::uint32_t base, std::uint8_t* buffer,
                                  std::size_t bufferSize, std::size_t atIndex,
                                  const LoadWindow& window);

// The same parsers over text already in memory (fuzzing, tests).
LoadResult ParseIntelHex(std::string_view text, std::uint32_t base, std::uint8_t* buffer,
                         std::size_t bufferSize, const LoadWindow* window = nullptr);
LoadResult ParseSRecord(std::string_view text, std::uint32_t base, std::uint8_t* buffer,
                        std::size_t bufferSize, const LoadWindow* window = nullptr);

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
