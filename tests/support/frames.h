// Small builders of replies as a programmer unit sends them, for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexlon::test {

using Bytes = std::vector<std::uint8_t>;

// The frame (delimiters, escapes, five trailing 0xFF) of a packet.
Bytes Frame(const Bytes& packet);
// A reply packet: code, five bytes, payload length, payload and its check value.
Bytes Reply(const Bytes& payload, std::uint8_t code = 0x93);
// A status reply (payload length 1).
inline Bytes StatusReply(std::uint8_t status) {
    return Reply(Bytes{status});
}
// An identification reply carrying the model text.
Bytes IdentityReply(const std::string& model);
// The packets of the frames in a written byte stream, unescaped, in order (what a unit would
// take from the host's writes). Empty frames and the padding between frames are skipped.
std::vector<Bytes> Unframe(const Bytes& stream);
// An 8-byte run report with its check byte.
Bytes RunReport(std::uint8_t stage, std::uint8_t result, std::uint16_t progress,
                std::uint16_t total);

}  // namespace vexlon::test
