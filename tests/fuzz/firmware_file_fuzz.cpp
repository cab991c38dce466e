// Fuzz target: the firmware-file reader. The input is decoded as it is and, when its header can
// say where the file sum lies, once more with the sum made right, so that the fuzzer also
// reaches the unscrambling. Checked besides the sanitizers: a refused file leaves the firmware
// image as it was and says why; an accepted one holds the file's bytes behind the unscrambled
// body, zeros behind the file, and the start address of the firmware.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_host.h"
#include "protocol/firmware.h"
#include "protocol/packet_crc.h"

namespace vexlon::fuzz {
namespace {

using Bytes = std::vector<std::uint8_t>;

FirmwareImage& Image() {
    static FirmwareImage image;
    for (std::size_t i = 0; i < image.buffer.size(); ++i)
        image.buffer[i] = static_cast<std::uint8_t>(i * 5 + 1);
    image.firmwareValid = false;
    image.firmwareStart = 0x11;
    image.firmwareEnd = 0x22;
    return image;
}

std::size_t BodyBytes(const Bytes& file) {
    const std::uint16_t key = GetLe16(file.data() + kFwKeyWordAt);
    const std::size_t length =
        static_cast<std::uint16_t>(GetLe16(file.data() + kFwBodyLengthAt) ^ key);
    return (length + 15) & ~std::size_t{15};
}

void Check(const Bytes& file) {
    FirmwareImage& image = Image();
    static FirmwareImage before;
    before = image;
    std::string why;
    if (!DecodeFirmwareFile(file.data(), file.size(), image, why)) {
        Require(!why.empty(), "a refusal without a reason");
        Require(image.buffer == before.buffer && !image.firmwareValid &&
                    image.firmwareStart == before.firmwareStart &&
                    image.firmwareEnd == before.firmwareEnd,
                "a refused firmware file changed the firmware image");
        return;
    }
    Require(image.firmwareValid && image.firmwareStart == kFirmwareStart,
            "an accepted firmware file is not marked valid");
    Require(file.size() <= image.buffer.size(), "a firmware file longer than the buffer");
    const std::size_t body = BodyBytes(file);
    Require(std::memcmp(image.buffer.data() + body, file.data() + body, file.size() - body) == 0,
            "the file's bytes behind the body changed");
    for (std::size_t i = file.size(); i < image.buffer.size(); ++i)
        Require(image.buffer[i] == 0, "the buffer behind the file is not cleared");
}

}  // namespace
}  // namespace vexlon::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vexlon;
    fuzz::Bytes file(data, data + size);
    fuzz::Check(file);
    if (file.size() < kFwBodyAt) return 0;
    const std::size_t sumAt = kFwBodyAt + fuzz::BodyBytes(file) + kFwTrailerBytes;
    if (file.size() < sumAt + 4) return 0;
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < sumAt; ++i)
        sum += file[i];
    PutLe32(file.data() + sumAt, sum);
    fuzz::Check(file);
    return 0;
}
