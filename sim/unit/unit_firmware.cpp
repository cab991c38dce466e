/*
 * Turns each firmware block request into 2048 plain bytes, written at the buffer slot that the
 * block count gives, so that data() ends up matching the host's firmware buffer. End() only sets a
 * flag, and the next block then starts the count again from zero.
 */
#include "unit_firmware.h"

#include <algorithm>

#include "protocol/packet_crc.h"
#include "protocol/protocol.h"
#include "unit_faults.h"

namespace vexlon::sim {

namespace {

constexpr std::size_t kUnitsAt = kHeaderSize;
constexpr std::size_t kPadAt = kUnitsAt + UnitFirmware::kBlockBytes;
constexpr std::size_t kBlocksPerByteCycle = 64;  // byte 1 is 4 × block, modulo 256

}  // namespace

std::size_t UnitFirmware::size() const {
    return std::min(kBufferBytes, std::size_t{blocks_} * kBlockBytes);
}

std::uint8_t UnitFirmware::StoreBlock(const std::uint8_t* p) {
    const std::uint8_t position = p[1];
    // A block 0 that comes after exactly 64, 128, … blocks is the next one in sequence, because 4
    // × 64 wraps to 0. Anywhere else, a block 0 restarts the count.
    if (ended_ || (position == 0 && blocks_ % kBlocksPerByteCycle != 0)) {
        blocks_ = 0;
        ended_ = false;
    }
    if (position != static_cast<std::uint8_t>(4 * blocks_)) return status::kBadPacket;
    const std::uint16_t pad = GetLe16(p + 2);
    // Byte i of the plain block is the unit byte XOR the pad byte XOR this four-byte key at i mod
    // 4.
    const std::uint8_t key[4] = {static_cast<std::uint8_t>(pad),
                                 static_cast<std::uint8_t>(pad >> 8),
                                 static_cast<std::uint8_t>(pad), 0};
    std::uint8_t* out = bytes_.data() + (kBlockBytes * blocks_) % kBufferBytes;
    for (std::size_t i = 0; i < kBlockBytes; ++i)
        out[i] = static_cast<std::uint8_t>(p[kUnitsAt + i] ^ p[kPadAt + i] ^ key[i % 4]);
    ++blocks_;
    return status::kOk;
}

}  // namespace vexlon::sim
