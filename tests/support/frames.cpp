/*
 * Builds and takes apart byte streams for tests: replies and run reports are assembled byte by
 * byte with their check values, Frame wraps a packet through the real encoder, and Unframe undoes
 * the framing on what the host wrote.
 */
#include "frames.h"

#include "protocol/frame_codec.h"
#include "protocol/packet_crc.h"

namespace vexlon::test {

Bytes Frame(const Bytes& packet) {
    // Room for every byte to be escaped into two, plus the framing bytes; the length that
    // EncodeFrame returns trims the buffer.
    Bytes out(packet.size() * 2 + 8);
    out.resize(EncodeFrame(packet.data(), packet.size(), out.data(), out.size()));
    return out;
}

Bytes Reply(const Bytes& payload, std::uint8_t code) {
    Bytes p{code, 0, 0, 12, 0, 0};
    p.push_back(static_cast<std::uint8_t>(payload.size()));
    p.push_back(static_cast<std::uint8_t>(payload.size() >> 8));
    p.insert(p.end(), payload.begin(), payload.end());
    // The check value covers every byte before it, and the last index is passed. StatusReply(0x05)
    // thus gives six header bytes, length 01 00, then 05 and the value low byte first: 11 bytes.
    const std::uint16_t crc = PacketCrc(p.data(), 0, p.size() - 1);
    p.push_back(static_cast<std::uint8_t>(crc));
    p.push_back(static_cast<std::uint8_t>(crc >> 8));
    return p;
}

Bytes IdentityReply(const std::string& model) {
    Bytes p{0xA3, 0xA5, 0x35, 0, 0, 0};
    p.push_back(static_cast<std::uint8_t>(model.size()));
    p.push_back(static_cast<std::uint8_t>(model.size() >> 8));
    // Filler up to byte 28, where the model text starts; the length field counts the text without
    // its closing zero.
    p.resize(28, 0x11);
    p.insert(p.end(), model.begin(), model.end());
    p.push_back(0);
    return p;
}

std::vector<Bytes> Unframe(const Bytes& stream) {
    std::vector<Bytes> packets;
    Bytes current;
    bool inFrame = false;
    bool escaped = false;
    for (std::uint8_t b : stream) {
        if (b == 0xC0) {
            // A delimiter opens a frame, or closes the one that has bytes.
            if (inFrame && !current.empty()) {
                packets.push_back(current);
                current.clear();
                inFrame = false;
            } else {
                inFrame = true;
            }
            escaped = false;
            continue;
        }
        if (!inFrame) continue;
        if (escaped) {
            current.push_back(b == 0xDC ? 0xC0 : b == 0xDD ? 0xDB : b);
            escaped = false;
        } else if (b == 0xDB) {
            escaped = true;
        } else {
            current.push_back(b);
        }
    }
    return packets;
}

Bytes RunReport(std::uint8_t stage, std::uint8_t result, std::uint16_t progress,
                std::uint16_t total) {
    Bytes p{0xFD,
            stage,
            result,
            static_cast<std::uint8_t>(progress),
            static_cast<std::uint8_t>(progress >> 8),
            static_cast<std::uint8_t>(total),
            static_cast<std::uint8_t>(total >> 8),
            0};
    std::uint8_t sum = 0;
    for (int i = 0; i < 7; ++i)
        sum = static_cast<std::uint8_t>(sum + p[static_cast<std::size_t>(i)]);
    // Makes the eight bytes sum to zero modulo 256: a sum of 0x30 gives 0xD0, and a sum of 0 gives
    // 0x100, which the cast turns into 0.
    p[7] = static_cast<std::uint8_t>(0x100 - sum);
    return p;
}

}  // namespace vexlon::test
