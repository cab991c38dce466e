/*
 * Lays out a firmware file from a FirmwareFileLayout. BuildFirmwareFile zero-fills a buffer sized
 * by FirmwareSumOffset plus four bytes. It then writes the unmasked marker, the name bytes, the
 * plain key word, the key-masked header words and the key bytes, scrambles the padded body with
 * those key bytes and appends the trailer. SealFirmwareFile must run last because its sum covers
 * every byte before it. Padded is shared so the padded body and the sum offset agree.
 */
#include "firmware_file_builder.h"

#include <array>

#include "protocol/firmware.h"
#include "protocol/firmware_marker.h"
#include "protocol/packet_crc.h"

namespace vexlon::sim {

namespace {

// Rounds up to a multiple of 16: 0 stays 0, 16 stays 16, 17 becomes 32.
std::size_t Padded(std::size_t length) {
    return (length + 15) & ~std::size_t{15};
}

}  // namespace

std::vector<std::uint8_t> PaddedFirmwareBody(const std::vector<std::uint8_t>& body) {
    std::vector<std::uint8_t> padded = body;
    padded.resize(Padded(body.size()), 0);
    return padded;
}

std::size_t FirmwareSumOffset(std::size_t bodyLength) {
    return kFwBodyAt + Padded(bodyLength) + kFwTrailerBytes;
}

void SealFirmwareFile(std::vector<std::uint8_t>& file, std::size_t bodyLength) {
    const std::size_t at = FirmwareSumOffset(bodyLength);
    // A plain 32-bit byte sum that wraps on overflow, stored little-endian right after the
    // trailer.
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < at; ++i)
        sum += file[i];
    PutLe32(file.data() + at, sum);
}

std::vector<std::uint8_t> BuildFirmwareFile(const FirmwareFileLayout& layout) {
    const std::uint16_t key16 = layout.keyWord;
    std::vector<std::uint8_t> file(FirmwareSumOffset(layout.body.size()) + 4, 0);
    std::uint8_t* f = file.data();
    for (std::size_t i = 0; i < kFwMarkerLength; ++i)
        f[i] = static_cast<std::uint8_t>(kFirmwareMarker[i] ^ kFirmwareMarkerMask);
    for (std::size_t i = kFwMarkerLength; i < kFwKeyWordAt; ++i)
        f[i] = layout.nameByte(i - kFwMarkerLength);
    PutLe16(f + kFwKeyWordAt, key16);
    PutLe16(f + kFwEndAt, layout.firmwareEnd ^ key16);
    PutLe16(f + kFwEndAt + 2, layout.headerWords[0] ^ key16);
    PutLe16(f + kFwEndAt + 4, layout.headerWords[1] ^ key16);
    // The stored length is the unpadded body length, cut to 16 bits before the key word masks it.
    PutLe16(f + kFwBodyLengthAt, static_cast<std::uint16_t>(layout.body.size()) ^ key16);

    std::array<std::uint8_t, kFwKeyTableSize> key{};
    for (std::size_t i = 0; i < kFwKeyBytes; ++i)
        f[kFwKeyBytesAt + i] = key[i] = layout.keyByte(i);
    // Each 4-byte unit is masked with two key bytes, taken twice; the key moves two bytes a
    // unit and wraps at 2048 units.
    const std::vector<std::uint8_t> plain = PaddedFirmwareBody(layout.body);
    std::size_t t = 0;
    for (std::size_t q = 0; q < plain.size(); q += 4) {
        // Unit 0 takes key[0] and key[1], unit 1 takes key[4] and key[5], since t grows by two and
        // the index is twice t.
        const std::uint8_t mask[4] = {key[2 * t], key[2 * t + 1], key[2 * t], key[2 * t + 1]};
        for (std::size_t j = 0; j < 4; ++j)
            f[kFwBodyAt + q + j] = static_cast<std::uint8_t>(plain[q + j] ^ mask[j]);
        t = (t + 2) & 0x7FF;
    }
    const std::size_t trailerAt = kFwBodyAt + plain.size();
    for (std::size_t i = 0; i < kFwTrailerBytes; ++i)
        f[trailerAt + i] = layout.trailerByte(i);
    SealFirmwareFile(file, layout.body.size());
    return file;
}

}  // namespace vexlon::sim
