// One request as a golden transcript shows it: command, parameter, payload length and the
// SHA-256 of the payload, after the check value was verified; and the whole packet in hex for
// the message of a test that finds it changed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexlon::test {

// "0x95 program-main param=0x0003 chip=0C0000 len=4160 sha256=...", or a line that says what
// is wrong with the packet (a wrong check value, a length that does not match).
std::string RequestLine(const std::vector<std::uint8_t>& packet);

// The packet as rows of 32 hex bytes, each row led by its offset.
std::string PacketHex(const std::vector<std::uint8_t>& packet);

}  // namespace vexlon::test
