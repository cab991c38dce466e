#include "firmware_file.h"

#include <array>

#include "link/firmware.h"
#include "link/firmware_marker.h"
#include "link/packet_crc.h"

namespace vexlon::test {

namespace {

std::size_t Padded(std::size_t length) {
    return (length + 15) & ~std::size_t{15};
}

}  // namespace

std::vector<std::uint8_t> FirmwareFile::PaddedBody() const {
    std::vector<std::uint8_t> padded = body;
    padded.resize(Padded(body.size()), 0);
    return padded;
}

std::size_t FirmwareSumOffset(std::size_t bodyLength) {
    return kFwBodyAt + Padded(bodyLength) + kFwTrailerBytes;
}

void ResealFirmwareFile(std::vector<std::uint8_t>& file, std::size_t bodyLength) {
    const std::size_t at = FirmwareSumOffset(bodyLength);
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < at; ++i)
        sum += file[i];
    PutLe32(file.data() + at, sum);
}

std::vector<std::uint8_t> FirmwareFile::Bytes() const {
    std::vector<std::uint8_t> file(FirmwareSumOffset(body.size()) + 4, 0);
    for (std::size_t i = 0; i < kFwMarkerLength; ++i)
        file[i] = static_cast<std::uint8_t>(kFirmwareMarker[i] ^ kFirmwareMarkerMask);
    for (std::size_t i = kFwMarkerLength; i < kFwKeyWordAt; ++i)
        file[i] = static_cast<std::uint8_t>(0x30 + i);
    PutLe16(file.data() + kFwKeyWordAt, keyWord);
    PutLe16(file.data() + kFwEndAt, firmwareEnd ^ keyWord);
    PutLe16(file.data() + 19, 0x1234 ^ keyWord);
    PutLe16(file.data() + 21, 0x5678 ^ keyWord);
    PutLe16(file.data() + kFwBodyLengthAt, static_cast<std::uint16_t>(body.size()) ^ keyWord);

    std::array<std::uint8_t, kFwKeyTableSize> key{};
    for (std::size_t i = 0; i < kFwKeyBytes; ++i) {
        key[i] = static_cast<std::uint8_t>(keySeed + 131 * i + (i >> 3));
        file[kFwKeyBytesAt + i] = key[i];
    }
    const std::vector<std::uint8_t> plain = PaddedBody();
    std::size_t t = 0;
    for (std::size_t q = 0; q < plain.size(); q += 4) {
        const std::uint8_t k[4] = {key[2 * t], key[2 * t + 1], key[2 * t], key[2 * t + 1]};
        for (std::size_t j = 0; j < 4; ++j)
            file[kFwBodyAt + q + j] = static_cast<std::uint8_t>(plain[q + j] ^ k[j]);
        t = (t + 2) & 0x7FF;
    }
    const std::size_t trailerAt = kFwBodyAt + plain.size();
    for (std::size_t i = 0; i < kFwTrailerBytes; ++i)
        file[trailerAt + i] = static_cast<std::uint8_t>(0xE7 ^ i);
    ResealFirmwareFile(file, body.size());
    return file;
}

}  // namespace vexlon::test
