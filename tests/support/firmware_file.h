// Builds programmer firmware files around a given body, as the firmware's release tool writes
// them: masked marker, header words under a key word, key bytes, scrambled body, trailer, sum.
#pragma once

#include <cstdint>
#include <vector>

namespace vexlon::test {

struct FirmwareFile {
    std::vector<std::uint8_t> body;  // padded with zero bytes to a multiple of 16 in the file
    std::uint16_t firmwareEnd = 0x1FFF;
    std::uint16_t keyWord = 0x5AA5;
    std::uint8_t keySeed = 7;  // key bytes are a simple sequence from this seed

    std::vector<std::uint8_t> Bytes() const;
    // The body as the host unscrambles it: padded to the file's multiple of 16.
    std::vector<std::uint8_t> PaddedBody() const;
};

// Offset of the 32-bit file sum in a file built from a body of the given length.
std::size_t FirmwareSumOffset(std::size_t bodyLength);
// Recomputes the file sum after a test changed bytes before it.
void ResealFirmwareFile(std::vector<std::uint8_t>& file, std::size_t bodyLength);

}  // namespace vexlon::test
