// The host's memory images of the target: the main-flash image buffer (4 MB, allocated once)
// and the NVM buffer of the data area, with what the loads and the report know about them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace vexlon {

inline constexpr std::size_t kImageBufferSize = 0x400000;
inline constexpr std::size_t kImageFillSize = 0x40000;  // what a new object file fills
inline constexpr std::size_t kNvmBufferSize = 4096;

// What a load does with a file it doubts: the window asks the operator, a script has decided
// beforehand.
enum class LoadDoubt { kAsk, kAccept, kRefuse };

struct LoadPolicy {
    LoadDoubt outside = LoadDoubt::kAsk;     // some bytes lie outside the part's main flash
    LoadDoubt incomplete = LoadDoubt::kAsk;  // a record file without its end record
};

// Why the last load of a file was refused, for tools that act on the reason.
enum class LoadRefusal {
    kNone,
    kBusy,           // a channel was busy: its image must not change under it
    kUnreadable,     // not read, not a known type, malformed, or the placement was not given
    kNothingInside,  // no byte lies inside the part's main flash
    kOutside,        // some bytes lie outside it and were not to be left out
    kIncomplete,     // no end record, and the file was not to be taken as it is
    kTooLarge,       // a data file larger than the part's data area
};

struct ImageStore {
    std::vector<std::uint8_t> image = std::vector<std::uint8_t>(kImageBufferSize, 0x00);
    std::array<std::uint8_t, kNvmBufferSize> nvm{};
    bool imageLoaded = false;
    bool fileFromDialog = false;
    std::uint32_t fileLow = 0;
    std::uint32_t fileHigh = 0;
    std::uint32_t binOffset = 0;
    std::uint16_t crcChecksum = 0;
    std::uint16_t accChecksum = 0;
    LoadPolicy policy;
    LoadRefusal refusal = LoadRefusal::kNone;
};

}  // namespace vexlon
