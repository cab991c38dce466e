// Framing of packets on the serial line: 0xC0 delimiters, 0xDB escapes, the reply checks and
// the identification check. Everything works in place on one channel's LinkBuffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "protocol/link_buffers.h"

namespace vexlon {

inline constexpr std::uint8_t kFrameEnd = 0xC0;
inline constexpr std::uint8_t kFrameEsc = 0xDB;
inline constexpr std::uint8_t kEscapedEnd = 0xDC;
inline constexpr std::uint8_t kEscapedEsc = 0xDD;

// Result codes of the codec; the last two reach the operator as status codes.
inline constexpr std::uint8_t kResultOk = 0x00;
inline constexpr std::uint8_t kResultBadCheck = 0x23;
inline constexpr std::uint8_t kResultBadFrame = 0x2A;

inline constexpr std::size_t kMinReplyLength = 8;
inline constexpr const char* kExpectedModel = "Vexlon200RNQ";
inline constexpr std::size_t kIdentityTextOffset = 28;

// Writes the frame of packet[0 .. length-1] and five trailing 0xFF bytes to out; returns the
// number of bytes written, or 0 when out (of outCapacity bytes) cannot hold them.
std::size_t EncodeFrame(const std::uint8_t* packet, std::size_t length, std::uint8_t* out,
                        std::size_t outCapacity);

enum class CutResult {
    Frame,       // one frame copied into the frame buffer; pos is behind its closing 0xC0
    Incomplete,  // no complete frame from pos on; the caller keeps the bytes from pos
    Overlong,    // the frame being cut cannot be valid (longer than the frame buffer): it is
                 // dropped, pos is at the byte where the search for the next 0xC0 resumes
};

// Cuts the next frame out of receive[pos .. rxLength-1]. The last 0xC0 of a run opens a frame.
CutResult CutFrame(LinkBuffers& buffers, std::size_t rxLength, std::size_t& pos);

// Unframes the frame buffer into the packet buffer. Returns kResultOk with the packet length in
// length, or kResultBadFrame (invalid escape, fewer than 8 bytes, or longer than the packet
// buffer) with length 0.
std::uint8_t DecodeFrame(LinkBuffers& buffers, std::size_t& length);

// Status of the reply of the given length in the packet buffer: kResultBadCheck when its check
// value is wrong, its status byte when the payload length field is 1, else 0.
std::uint8_t CheckReply(const LinkBuffers& buffers, std::size_t length);

// Identification check of a reply of the given length. On a match the received model text
// (which may be longer than expected) replaces expected.
bool CheckIdentity(const LinkBuffers& buffers, std::size_t length, std::string& expected,
                   std::size_t offset = kIdentityTextOffset);

// The sync frame that asks a unit to identify itself.
inline constexpr std::uint8_t kSyncFrame[10] = {0xC0, 0xA3, 0xA5, 0x35, 0xC0,
                                                0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

}  // namespace vexlon
