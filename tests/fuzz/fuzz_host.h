// The host the receive-path fuzz target drives: a Host on fakes with one programmer unit's
// channel connected, a small part so that a whole conversation fits in a short input, and the
// starters of the operations.
#pragma once

#include <cstdint>
#include <string>

#include "channel/dispatch.h"
#include "host_fixture.h"
#include "receive_script.h"
#include "temp_dir.h"

namespace vexlon::fuzz {

inline constexpr std::uint16_t kFlashKB = 8;
// The firmware an upgrade sends: three blocks.
inline constexpr std::uint32_t kFirmwareEndForThreeBlocks = 0x1000 + 3 * 1024 - 1;

// The channel a header's flags choose.
int ChannelOf(std::uint8_t flags);

// Puts the fakes and the host back to the state a new HostFixture has, reusing the 4-MB image
// buffer: under AddressSanitizer a fresh allocation of that size costs more than a whole input's
// run. Whether a reset host behaves as a new one is checked on a sample of the inputs.
void ResetFixture(test::HostFixture& f);

// Sets the part, the images, the settings and the firmware; connects the channel unless the start
// is Identify. startDirectory is where result logs would go.
void PrepareHost(test::HostFixture& f, Start start, std::uint8_t flags, std::uint16_t readLength,
                 const std::string& startDirectory);

// Starts the operation through the channel loop, as the main window's commands do.
void StartOperation(Host& host, Start start);

// Prints what broke and aborts, so that the fuzzer keeps the input that did it.
[[noreturn]] void Violated(const char* what);
inline void Require(bool condition, const char* what) {
    if (!condition) Violated(what);
}

}  // namespace vexlon::fuzz
