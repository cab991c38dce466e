// Builds programmer firmware files as the firmware's release tool writes them: the masked
// marker, a name, the header words under a key word, the key bytes, the scrambled body, the
// trailer and the file sum. The simulated units' own file and the tests' files of every shape
// come from here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace vexlon::sim {

struct FirmwareFileLayout {
    std::vector<std::uint8_t> body;  // padded with zero bytes to a multiple of 16 in the file
    std::uint16_t firmwareEnd = 0;
    std::uint16_t keyWord = 0;
    // The two header words after the end word, before the key word masks them.
    std::uint16_t headerWords[2] = {0, 0};
    // The bytes between the marker and the key word.
    std::function<std::uint8_t(std::size_t index)> nameByte;
    std::function<std::uint8_t(std::size_t index)> keyByte;
    std::function<std::uint8_t(std::size_t index)> trailerByte;
};

std::vector<std::uint8_t> BuildFirmwareFile(const FirmwareFileLayout& layout);

// The body padded as the file holds it and as the host unscrambles it.
std::vector<std::uint8_t> PaddedFirmwareBody(const std::vector<std::uint8_t>& body);
// Offset of the 32-bit file sum in a file built from a body of the given length.
std::size_t FirmwareSumOffset(std::size_t bodyLength);
// Writes the file sum over every byte before it.
void SealFirmwareFile(std::vector<std::uint8_t>& file, std::size_t bodyLength);

}  // namespace vexlon::sim
