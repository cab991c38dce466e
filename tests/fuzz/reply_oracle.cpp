/*
 * Splits the received stream at each 0xC0 into segments, undoes the 0xDB escapes of each closed
 * segment, and counts the packets that pass a size, first-byte, check-value and status test. The
 * open segment survives between Feed calls, so a reply may arrive in any number of pieces. Bytes
 * before the first 0xC0 are ignored.
 */
#include "reply_oracle.h"

#include "protocol/packet_crc.h"

namespace vexlon::fuzz {

namespace {

constexpr std::size_t kLargestPacket = 8192;

}  // namespace

void ReplyOracle::Feed(const std::uint8_t* data, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (data[i] != 0xC0) {
            if (open_ && segment_.size() <= 2 * kLargestPacket) segment_.push_back(data[i]);
            continue;
        }
        if (open_) Judge();
        segment_.clear();
        open_ = true;
    }
}

void ReplyOracle::Judge() {
    packet_.clear();
    for (std::size_t i = 0; i < segment_.size(); ++i) {
        if (segment_[i] != 0xDB) {
            packet_.push_back(segment_[i]);
            continue;
        }
        if (++i == segment_.size()) break;  // an escape cut by the delimiter is dropped
        if (segment_[i] == 0xDC)
            packet_.push_back(0xC0);
        else if (segment_[i] == 0xDD)
            packet_.push_back(0xDB);
        else
            return;
    }
    const std::size_t n = packet_.size();
    if (n < 8 || n > kLargestPacket || packet_[0] == 0xFD) return;
    const std::uint8_t* p = packet_.data();
    // The last two bytes hold the check value, low byte first.
    if (PacketCrc(p, 0, n - 3) != (p[n - 2] | p[n - 1] << 8)) return;
    // When bytes 6 and 7 read 1, the packet also needs at least 11 bytes and status 0x00 or 0x06
    // in byte 8.
    const bool statusReply = (p[6] | p[7] << 8) == 1;
    if (statusReply && (n < 11 || (p[8] != 0x00 && p[8] != 0x06))) return;
    ++successes_;
}

}  // namespace vexlon::fuzz
