// The firmware file vexlon-sim writes for its units: the host takes it as a sound file, and the
// body it unscrambles is the simulated firmware, whole, in the blocks the upgrade sends.
#include <gtest/gtest.h>

#include <algorithm>

#include "protocol/firmware.h"
#include "unit/sim_firmware_file.h"

namespace vexlon {
namespace {

TEST(SimFirmwareFile, TheHostReadsItAndFindsTheSimulatedFirmware) {
    const std::vector<std::uint8_t> file = sim::SimFirmwareFile();
    const std::vector<std::uint8_t> body = sim::SimFirmwareBody();
    auto image = std::make_unique<FirmwareImage>();
    std::string why;
    ASSERT_TRUE(DecodeFirmwareFile(file.data(), file.size(), *image, why)) << why;
    EXPECT_TRUE(image->firmwareValid);
    EXPECT_TRUE(std::equal(body.begin(), body.end(), image->buffer.begin()));
    // The upgrade sends one 2048-byte block per KB from the start to the end address.
    const std::size_t blocks = ((image->firmwareEnd - image->firmwareStart) >> 10) + 1;
    EXPECT_EQ(blocks * 2048, body.size());
    // Three bytes of every four travel; the fourth, which does not, is zero.
    for (std::size_t i = 3; i < body.size(); i += 4)
        ASSERT_EQ(body[i], 0) << i;
}

}  // namespace
}  // namespace vexlon
