/*
 * Turns a FirmwareFile's fields into a sim::FirmwareFileLayout and builds the file with
 * sim::BuildFirmwareFile. Padding, the sum offset and resealing go through the same sim functions,
 * so these files follow one layout with whatever else builds through them.
 */
#include "firmware_file.h"

#include "protocol/firmware.h"
#include "unit/firmware_file_builder.h"

namespace vexlon::test {

std::vector<std::uint8_t> FirmwareFile::PaddedBody() const {
    return sim::PaddedFirmwareBody(body);
}

std::size_t FirmwareSumOffset(std::size_t bodyLength) {
    return sim::FirmwareSumOffset(bodyLength);
}

void ResealFirmwareFile(std::vector<std::uint8_t>& file, std::size_t bodyLength) {
    sim::SealFirmwareFile(file, bodyLength);
}

std::vector<std::uint8_t> FirmwareFile::Bytes() const {
    sim::FirmwareFileLayout layout;
    layout.body = body;
    layout.firmwareEnd = firmwareEnd;
    layout.keyWord = keyWord;
    layout.headerWords[0] = 0x1234;
    layout.headerWords[1] = 0x5678;
    // The name bytes count from the file's start.
    layout.nameByte = [](std::size_t i) {
        return static_cast<std::uint8_t>(0x30 + kFwMarkerLength + i);
    };
    // keySeed is captured by value, so the layout does not need this object once Bytes returns.
    layout.keyByte = [seed = keySeed](std::size_t i) {
        return static_cast<std::uint8_t>(seed + 131 * i + (i >> 3));
    };
    layout.trailerByte = [](std::size_t i) { return static_cast<std::uint8_t>(0xE7 ^ i); };
    return sim::BuildFirmwareFile(layout);
}

}  // namespace vexlon::test
