/*
 * Checks a firmware file held in memory, copies it into the image's buffer with its body
 * unscrambled over the buffer's start, and builds the two upgrade requests. EncodeFirmwareBlock
 * reads only image.buffer, which DecodeFirmwareFile fills; EncodeFirmwareEnd needs no image. Both
 * encoders close their packet with PacketCrc over every byte before the two check bytes.
 */
#include "protocol/firmware.h"

#include <algorithm>
#include <array>

#include "core/format.h"
#include "protocol/firmware_marker.h"
#include "protocol/packet_crc.h"

namespace vexlon {

namespace {

// Firmware block request.
constexpr std::size_t kBlockUnits = 512;
constexpr std::size_t kBlockSourceBytes = 2048;
constexpr std::size_t kPadUnits = 520;
constexpr std::size_t kPayloadAt = 8;
// 2048 masked source bytes followed by 520 four-byte pad units (2080 bytes): 2048 + 2080 = 4128 =
// 0x1020.
constexpr std::uint16_t kBlockPayloadLength = 0x1020;
constexpr std::size_t kBlockCrcAt = kPayloadAt + kBlockPayloadLength;  // 4136
constexpr std::uint32_t kPadWordBound = 65525;

// 8 header bytes, 4128 payload bytes and 2 check bytes make the 4138-byte request.
static_assert(kBlockCrcAt + 2 == kFirmwareBlockRequestBytes);

constexpr std::uint8_t kEndRequest[10] = {cmdFirmwareEnd, 0x00, 0x52, 0x53, 0x00,
                                          0x00,           0x02, 0x00, 0x00, 0x00};

// The sum wraps modulo 2^32, the width of the stored file sum it is compared with.
std::uint32_t SumBytes(const std::uint8_t* from, std::size_t count) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum += from[i];
    return sum;
}

bool MarkerMatches(const std::uint8_t* file) {
    for (std::size_t i = 0; i < kFwMarkerLength; ++i) {
        // A zero byte stays zero and so never spells a marker character.
        const std::uint8_t b =
            file[i] ? static_cast<std::uint8_t>(file[i] ^ kFirmwareMarkerMask) : 0;
        if (b != static_cast<std::uint8_t>(kFirmwareMarker[i])) return false;
    }
    return true;
}

// Unscrambles bodyBytes (a multiple of 16) from the file's body into out.
void Unscramble(const std::uint8_t* file, std::size_t bodyBytes, std::uint8_t* out) {
    // Only 3290 key bytes come from the file; the rest of the 4096-byte table stays zero, so a
    // group whose key index reaches 3290 or more (t of 1646 or above, for example) passes through
    // unchanged.
    std::array<std::uint8_t, kFwKeyTableSize> key{};
    std::copy_n(file + kFwKeyBytesAt, kFwKeyBytes, key.begin());
    const std::uint8_t* p = file + kFwBodyAt;
    std::size_t t = 0;
    // Each 4-byte group is XOR-ed with one key pair laid out as k0 k1 k0 k1.
    for (std::size_t q = 0; q < bodyBytes; q += 4, p += 4) {
        const std::uint8_t k0 = key[2 * t];
        const std::uint8_t k1 = key[2 * t + 1];
        out[q] = static_cast<std::uint8_t>(p[0] ^ k0);
        out[q + 1] = static_cast<std::uint8_t>(p[1] ^ k1);
        out[q + 2] = static_cast<std::uint8_t>(p[2] ^ k0);
        out[q + 3] = static_cast<std::uint8_t>(p[3] ^ k1);
        // t stays even and below 2048, so 2t + 1 is at most 4093; after 1024 groups (4096 body
        // bytes) t returns to 0 and the key repeats.
        t = (t + 2) & 0x7FF;
    }
}

}  // namespace

bool DecodeFirmwareFile(const std::uint8_t* file, std::size_t size, FirmwareImage& image,
                        std::string& why) {
    if (size > kFirmwareBufferSize) {
        why = Format("longer than the %u-byte firmware buffer", unsigned(kFirmwareBufferSize));
        return false;
    }
    if (size < kFwBodyAt) {
        why = "shorter than its header";
        return false;
    }
    if (!MarkerMatches(file)) {
        why = "not a programmer firmware file";
        return false;
    }
    const std::uint16_t keyWord = GetLe16(file + kFwKeyWordAt);
    const std::uint32_t end = static_cast<std::uint16_t>(GetLe16(file + kFwEndAt) ^ keyWord);
    const std::size_t bodyLength =
        static_cast<std::uint16_t>(GetLe16(file + kFwBodyLengthAt) ^ keyWord);
    // The body is rounded up to whole 16-byte groups, e.g. a length of 1000 becomes 1008.
    const std::size_t bodyBytes = (bodyLength + 15) & ~std::size_t{15};
    // With 1008 body bytes the sum sits at 3315 + 1008 + 876 = 5199, and the file needs at least
    // 5203 bytes. Together with the size limit above, this keeps every read and write of
    // Unscramble inside the file and the buffer.
    const std::size_t sumAt = kFwBodyAt + bodyBytes + kFwTrailerBytes;
    if (size < sumAt + 4) {
        why = "shorter than its header says";
        return false;
    }
    if (SumBytes(file, sumAt) != GetLe32(file + sumAt)) {
        why = "file sum wrong";
        return false;
    }
    // An end below the start would wrap the block count to tens of thousands of blocks.
    if (end < kFirmwareStart) {
        why = "its end lies below its start";
        return false;
    }
    // Every check comes before this, so a failed decode leaves image untouched; zeroing first
    // leaves no bytes of an earlier file behind a shorter one.
    image.buffer.fill(0);
    std::copy_n(file, size, image.buffer.begin());
    Unscramble(file, bodyBytes, image.buffer.data());
    image.firmwareStart = kFirmwareStart;
    image.firmwareEnd = end;
    image.firmwareValid = true;
    return true;
}

std::size_t EncodeFirmwareBlock(std::uint8_t* p, const FirmwareImage& image, std::uint16_t block,
                                Random& random) {
    const std::uint16_t pad = static_cast<std::uint16_t>(random.Below(kPadWordBound));
    const std::uint8_t padLow = static_cast<std::uint8_t>(pad);
    const std::uint8_t padHigh = static_cast<std::uint8_t>(pad >> 8);
    p[0] = cmdFirmwareBlock;
    // Only the low byte goes out: block 3 gives 12, while block 64 gives 0.
    p[1] = static_cast<std::uint8_t>(4 * block);
    PutLe16(p + 2, pad);
    p[4] = random.Byte254();
    p[5] = random.Byte254();
    PutLe16(p + 6, kBlockPayloadLength);

    std::uint8_t* units = p + kPayloadAt;
    // Block 3 reads from buffer offset 6144; from block 32 on the offset wraps back to the
    // buffer's start.
    const std::uint8_t* source =
        image.buffer.data() + (kBlockSourceBytes * block) % kFirmwareBufferSize;
    for (std::size_t i = 0; i < kBlockUnits; ++i) {
        units[4 * i] = static_cast<std::uint8_t>(source[4 * i] ^ padLow);
        units[4 * i + 1] = static_cast<std::uint8_t>(source[4 * i + 1] ^ padHigh);
        units[4 * i + 2] = static_cast<std::uint8_t>(source[4 * i + 2] ^ padLow);
        // The fourth byte of each source unit is not sent; because the pad units' fourth bytes are
        // zero too, it stays zero after masking.
        units[4 * i + 3] = 0;
    }
    std::uint8_t* padUnits = units + kBlockSourceBytes;
    for (std::size_t i = 0; i < kPadUnits; ++i) {
        padUnits[4 * i] = random.Byte254();
        padUnits[4 * i + 1] = random.Byte254();
        padUnits[4 * i + 2] = random.Byte254();
        padUnits[4 * i + 3] = 0;
    }
    // Only the first 512 pad units mask data; the last 8 units travel as random bytes alone.
    for (std::size_t i = 0; i < kBlockSourceBytes; ++i)
        units[i] ^= padUnits[i];
    // Check value over bytes 0..4135, stored at 4136..4137.
    PutLe16(p + kBlockCrcAt, PacketCrc(p, 0, kBlockCrcAt - 1));
    return kBlockCrcAt + 2;
}

std::size_t EncodeFirmwareEnd(std::uint8_t* p) {
    std::copy(std::begin(kEndRequest), std::end(kEndRequest), p);
    PutLe16(p + sizeof kEndRequest, PacketCrc(p, 0, sizeof kEndRequest - 1));
    return sizeof kEndRequest + 2;
}

}  // namespace vexlon
