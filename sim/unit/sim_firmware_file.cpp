#include "sim_firmware_file.h"

#include <array>
#include <cstring>

#include "link/firmware.h"
#include "link/firmware_marker.h"
#include "link/packet_crc.h"

namespace vexlon::sim {

namespace {

constexpr std::size_t kBlocks = 4;
constexpr std::size_t kBlockBytes = 2048;
constexpr std::size_t kBodyBytes = kBlocks * kBlockBytes;
// The upgrade sends one block for every 1 KB from the firmware start to firmwareEnd.
constexpr std::uint16_t kFirmwareEnd = kFirmwareStart + kBlocks * 1024 - 1;
constexpr std::uint16_t kHeaderKey = 0x3C5A;
constexpr char kSignature[] = "Vexlon200RNQ simulated unit firmware V1.0";

std::uint8_t KeyByte(std::size_t i) {
    return static_cast<std::uint8_t>(0x5D + 97 * i + (i >> 4));
}

}  // namespace

std::vector<std::uint8_t> SimFirmwareBody() {
    std::vector<std::uint8_t> body(kBodyBytes, 0);
    const std::size_t textBytes = sizeof kSignature - 1;
    for (std::size_t word = 0; 4 * word < body.size(); ++word) {
        for (std::size_t j = 0; j < 3; ++j) {
            const std::size_t k = 3 * word + j;
            body[4 * word + j] = k < textBytes ? static_cast<std::uint8_t>(kSignature[k])
                                               : static_cast<std::uint8_t>(k * 29 + (k >> 8));
        }
    }
    return body;
}

std::vector<std::uint8_t> SimFirmwareFile() {
    const std::vector<std::uint8_t> body = SimFirmwareBody();
    std::vector<std::uint8_t> file(kFwBodyAt + body.size() + kFwTrailerBytes + 4, 0);
    std::uint8_t* f = file.data();
    for (std::size_t i = 0; i < kFwMarkerLength; ++i)
        f[i] = static_cast<std::uint8_t>(kFirmwareMarker[i] ^ kFirmwareMarkerMask);
    std::memcpy(f + kFwMarkerLength, "SIMUNIT1", kFwKeyWordAt - kFwMarkerLength);
    PutLe16(f + kFwKeyWordAt, kHeaderKey);
    PutLe16(f + kFwEndAt, kFirmwareEnd ^ kHeaderKey);
    PutLe16(f + kFwEndAt + 2, kHeaderKey);
    PutLe16(f + kFwEndAt + 4, kHeaderKey);
    PutLe16(f + kFwBodyLengthAt, static_cast<std::uint16_t>(body.size()) ^ kHeaderKey);

    std::array<std::uint8_t, kFwKeyTableSize> key{};
    for (std::size_t i = 0; i < kFwKeyBytes; ++i)
        f[kFwKeyBytesAt + i] = key[i] = KeyByte(i);
    // Each 4-byte unit is masked with two key bytes, taken twice; the key moves two bytes a
    // unit and wraps at 2048 units.
    std::size_t t = 0;
    for (std::size_t q = 0; q < body.size(); q += 4) {
        const std::uint8_t mask[4] = {key[2 * t], key[2 * t + 1], key[2 * t], key[2 * t + 1]};
        for (std::size_t j = 0; j < 4; ++j)
            f[kFwBodyAt + q + j] = static_cast<std::uint8_t>(body[q + j] ^ mask[j]);
        t = (t + 2) & 0x7FF;
    }
    const std::size_t trailerAt = kFwBodyAt + body.size();
    for (std::size_t i = 0; i < kFwTrailerBytes; ++i)
        f[trailerAt + i] = static_cast<std::uint8_t>(0xA7 + i);
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < trailerAt + kFwTrailerBytes; ++i)
        sum += f[i];
    PutLe32(f + trailerAt + kFwTrailerBytes, sum);
    return file;
}

}  // namespace vexlon::sim
