/*
 * Moves packets between the serial byte stream and one channel's LinkBuffers. EncodeFrame wraps an
 * outgoing packet in 0xC0 delimiters with escapes. Incoming bytes go through three steps in order:
 * CutFrame copies one delimited frame into the frame buffer and sets frameLength, DecodeFrame
 * unescapes it into the packet buffer, and CheckReply or CheckIdentity reads that packet. Each
 * step overwrites what the next one reads, so a frame is decoded and checked before the next cut.
 */
#include "protocol/frame_codec.h"

#include "protocol/packet_crc.h"

namespace vexlon {

std::size_t EncodeFrame(const std::uint8_t* packet, std::size_t length, std::uint8_t* out,
                        std::size_t outCapacity) {
    std::size_t escapes = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (packet[i] == kFrameEnd || packet[i] == kFrameEsc) ++escapes;
    }
    // Opening delimiter, data, one extra byte per escaped byte, closing delimiter and five 0xFF: a
    // 10-byte packet holding two 0xC0 needs 1 + 10 + 2 + 1 + 5 = 19 bytes. Counting first means
    // nothing is written when it does not fit.
    const std::size_t total = 1 + length + escapes + 1 + 5;
    if (total > outCapacity) return 0;
    std::size_t n = 0;
    out[n++] = kFrameEnd;
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t b = packet[i];
        if (b == kFrameEnd) {
            out[n++] = kFrameEsc;
            out[n++] = kEscapedEnd;
        } else if (b == kFrameEsc) {
            out[n++] = kFrameEsc;
            out[n++] = kEscapedEsc;
        } else {
            out[n++] = b;
        }
    }
    out[n++] = kFrameEnd;
    for (int i = 0; i < 5; ++i)
        out[n++] = 0xFF;
    return n;
}

CutResult CutFrame(LinkBuffers& buffers, std::size_t rxLength, std::size_t& pos) {
    const std::uint8_t* rx = buffers.receive.data();
    auto& frame = buffers.frame;
    buffers.frameLength = 0;
    // Opening delimiter: the last 0xC0 of a run.
    for (;;) {
        while (pos < rxLength && rx[pos] != kFrameEnd)
            ++pos;
        if (pos >= rxLength) return CutResult::Incomplete;
        ++pos;
        // In C0 C0 41 the second 0xC0 opens the frame, so an empty frame between adjacent
        // delimiters is skipped.
        if (pos < rxLength && rx[pos] == kFrameEnd) continue;
        break;
    }
    // The frame keeps its opening delimiter at index 0, which is why DecodeFrame starts at index
    // 1.
    frame[0] = kFrameEnd;
    std::size_t length = 1;
    while (pos < rxLength) {
        const std::uint8_t b = rx[pos];
        if (length == frame.size()) {
            // No valid frame is this long: drop it and resynchronise on this byte.
            buffers.frameLength = 0;
            return CutResult::Overlong;
        }
        frame[length++] = b;
        ++pos;
        // frameLength counts both delimiters.
        if (b == kFrameEnd) {
            buffers.frameLength = length;
            return CutResult::Frame;
        }
    }
    return CutResult::Incomplete;
}

std::uint8_t DecodeFrame(LinkBuffers& buffers, std::size_t& length) {
    length = 0;
    const std::size_t frameLength = buffers.frameLength;
    auto& packet = buffers.packet;
    std::size_t n = 0;
    bool escaped = false;
    for (std::size_t i = 1; i < frameLength; ++i) {
        const std::uint8_t b = buffers.frame[i];
        if (b == kFrameEnd) break;  // a pending escape is dropped with the closing delimiter
        std::uint8_t value = b;
        if (escaped) {
            escaped = false;
            if (b == kEscapedEnd)
                value = kFrameEnd;
            else if (b == kEscapedEsc)
                value = kFrameEsc;
            else
                return kResultBadFrame;
        } else if (b == kFrameEsc) {
            escaped = true;
            continue;
        }
        // A frame that unescapes to more than the packet buffer holds is refused rather than
        // written past it.
        if (n == packet.size()) return kResultBadFrame;
        packet[n++] = value;
    }
    // Shorter than the 8-byte header cannot be a reply.
    if (n < kMinReplyLength) return kResultBadFrame;
    length = n;
    return kResultOk;
}

std::uint8_t CheckReply(const LinkBuffers& buffers, std::size_t length) {
    const std::uint8_t* p = buffers.packet.data();
    if (length < kMinReplyLength || length > buffers.packet.size()) return kResultBadCheck;
    // The check value is the last two bytes; an 11-byte reply is checked over bytes 0..8 against
    // bytes 9..10.
    const std::uint16_t crc = PacketCrc(p, 0, length - 3);
    if (GetLe16(p + length - 2) != crc) return kResultBadCheck;
    // A payload length of 1 means one status byte at offset 8, so such a reply is 8 + 1 + 2 = 11
    // bytes.
    if (GetLe16(p + 6) == 1) {
        // A status reply must carry its status byte; a shorter one is a broken packet, never
        // whatever an earlier packet left at that place.
        if (length < kMinReplyLength + 3) return kResultBadFrame;
        return p[8];
    }
    return kResultOk;
}

bool CheckIdentity(const LinkBuffers& buffers, std::size_t length, std::string& expected,
                   std::size_t offset) {
    const std::uint8_t* p = buffers.packet.data();
    // These are the three bytes that kSyncFrame carries after its opening delimiter.
    if (length < kMinReplyLength || p[0] != 0xA3 || p[1] != 0xA5 || p[2] != 0x35) return false;
    const std::size_t n = GetLe16(p + 6);
    if (n == 0) return false;
    std::string text;
    // The text is n + 1 bytes; a byte outside 0x20..0x7F ends it. Only bytes that the reply
    // really carried are read.
    for (std::size_t i = offset; i <= offset + n && i < length; ++i) {
        const std::uint8_t b = p[i];
        if (b < 0x20 || b >= 0x80) break;
        text.push_back(static_cast<char>(b));
    }
    // The received text need only start with expected, so a longer model text is accepted and
    // returned.
    if (text.size() < expected.size() || text.compare(0, expected.size(), expected) != 0)
        return false;
    expected = text;
    return true;
}

}  // namespace vexlon
