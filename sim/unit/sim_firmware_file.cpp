/*
 * Builds the simulated unit's own firmware file from an 8 KB body, a fixed name, a key word,
 * computed key bytes and a trailer counting up from a fixed start, all handed to
 * BuildFirmwareFile.
 */
#include "sim_firmware_file.h"

#include "firmware_file_builder.h"
#include "protocol/firmware.h"

namespace vexlon::sim {

namespace {

constexpr std::size_t kBlocks = 4;
constexpr std::size_t kBlockBytes = 2048;
constexpr std::size_t kBodyBytes = kBlocks * kBlockBytes;
// The upgrade sends one block for every 1 KB from the firmware start to firmwareEnd.
constexpr std::uint16_t kFirmwareEnd = kFirmwareStart + kBlocks * 1024 - 1;
constexpr std::uint16_t kHeaderKey = 0x3C5A;
constexpr char kName[] = "SIMUNIT1";
constexpr char kSignature[] = "Vexlon200RNQ simulated unit firmware V1.0";

std::uint8_t KeyByte(std::size_t i) {
    return static_cast<std::uint8_t>(0x5D + 97 * i + (i >> 4));
}

}  // namespace

std::vector<std::uint8_t> SimFirmwareBody() {
    std::vector<std::uint8_t> body(kBodyBytes, 0);
    const std::size_t textBytes = sizeof kSignature - 1;
    // Each 4-byte word fills only its first three bytes and leaves the fourth zero. k numbers the
    // filled bytes, so word 0 holds signature characters 0 to 2, and the computed pattern takes
    // over once the text runs out.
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
    FirmwareFileLayout layout;
    layout.body = SimFirmwareBody();
    layout.firmwareEnd = kFirmwareEnd;
    layout.keyWord = kHeaderKey;
    layout.nameByte = [](std::size_t i) { return static_cast<std::uint8_t>(kName[i]); };
    layout.keyByte = KeyByte;
    layout.trailerByte = [](std::size_t i) { return static_cast<std::uint8_t>(0xA7 + i); };
    return BuildFirmwareFile(layout);
}

}  // namespace vexlon::sim
