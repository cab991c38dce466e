// Fuzz target: the Intel HEX reader, with the round trip of whatever it accepts.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "objfile_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    vexlon::fuzz::CheckRoundTrip(text, vexlon::ParseIntelHex);
    return 0;
}
