// Bytes written out by hand for the firmware file and the identification exchange. The
// simulator and the test builders link the host's own constants, codec and layouts, so a fault
// there would be made on both sides alike; only literal bytes catch it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "channel/transport.h"
#include "frames.h"
#include "host_fixture.h"
#include "protocol/firmware.h"
#include "unit_bench.h"

namespace vexlon {
namespace {

using test::Bytes;

// A firmware file with a 20-byte body: key word 0x5AA5, firmware end 0x57FF, 32 key bytes
// followed by zeros, a trailer of 0xEE.
const Bytes kHeader{
    0x6D, 0x59, 0x52, 0x7A, 0x51, 0x6B, 0x4E,        // "QenFmWr", each byte XOR 0x3C
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // not used
    0xA5, 0x5A,                                      // key word K
    0x5A, 0x0D,                                      // firmware end 0x57FF XOR K
    0xA5, 0x5A, 0xA5, 0x5A,                          // two words not used, XOR K
    0xB1, 0x5A,                                      // body length 20 XOR K
};
const Bytes kKeyStart{0x16, 0x3D, 0x66, 0xC9, 0xB1, 0x94, 0x4B, 0x85, 0x37, 0x85, 0xD2,
                      0xA7, 0x89, 0x37, 0xA6, 0x9F, 0x0B, 0x67, 0x24, 0x67, 0x3A, 0xE9,
                      0xC6, 0x25, 0x32, 0xD4, 0x08, 0x32, 0xD8, 0xCA, 0xE1, 0x99};
// Two steps of 16 bytes; each 4-byte unit XOR key bytes 4u, 4u + 1, 4u, 4u + 1.
const Bytes kScrambledBody{0x47, 0xED, 0x61, 0x0A, 0xDB, 0x53, 0xD3, 0xD2, 0x73, 0x79, 0x02,
                           0x6F, 0x8A, 0xDF, 0x7C, 0x0A, 0xFE, 0x9B, 0xB7, 0xBC, 0x3A, 0xE9,
                           0x3A, 0xE9, 0x32, 0xD4, 0x32, 0xD4, 0xD8, 0xCA, 0xD8, 0xCA};
const Bytes kPlainBody{0x51, 0xD0, 0x77, 0x37, 0x6A, 0xC7, 0x62, 0x46, 0x44, 0xFC, 0x35,
                       0xEA, 0x03, 0xE8, 0xF5, 0x3D, 0xF5, 0xFC, 0xBC, 0xDB, 0x00, 0x00,
                       0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
const Bytes kFileSum{0x0B, 0x57, 0x03, 0x00};  // 0x0003570B

Bytes PinnedFirmwareFile() {
    Bytes file = kHeader;
    file.insert(file.end(), kKeyStart.begin(), kKeyStart.end());
    file.resize(25 + 3290, 0x00);
    file.insert(file.end(), kScrambledBody.begin(), kScrambledBody.end());
    file.insert(file.end(), 876, 0xEE);
    file.insert(file.end(), kFileSum.begin(), kFileSum.end());
    return file;
}

TEST(PinnedFirmwareFile, ReadsToItsFieldsAndBody) {
    const Bytes file = PinnedFirmwareFile();
    ASSERT_EQ(file.size(), 4227u);
    FirmwareImage image;
    std::string why;
    ASSERT_TRUE(DecodeFirmwareFile(file.data(), file.size(), image, why)) << why;
    EXPECT_TRUE(image.firmwareValid);
    EXPECT_EQ(image.firmwareStart, 0x1000u);
    EXPECT_EQ(image.firmwareEnd, 0x57FFu);
    EXPECT_TRUE(std::equal(kPlainBody.begin(), kPlainBody.end(), image.buffer.begin()));
    // Behind the body the buffer holds the file's own bytes.
    EXPECT_TRUE(std::equal(file.begin() + 32, file.end(), image.buffer.begin() + 32));
}

// Two units whose model texts differ in length, the longer on channel 1: the sync frame, each
// unit's reply and the host's verdict, byte by byte.
TEST(PinnedIdentification, TwoUnitsLongerTextFirst) {
    test::HostFixture f;
    test::UnitRig rig(f, 2);
    rig.Unit(1).modelText = "Vexlon200RNQ-V2.1";
    rig.Unit(2).modelText = "Vexlon200RNQ";
    std::array<Bytes, 2> sent;
    for (int ch = 1; ch <= 2; ++ch) {
        auto& out = sent[static_cast<std::size_t>(ch - 1)];
        rig.Unit(ch).transmit = [&out](const std::uint8_t* p, std::size_t n) {
            out.insert(out.end(), p, p + n);
        };
    }
    f.devices.devices = {{"\\Device\\VCP0", "COM1"}, {"\\Device\\VCP1", "COM2"}};
    DiscoverDevices(f.h());

    const Bytes sync{0xC0, 0xA3, 0xA5, 0x35, 0xC0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(f.Port(1).written, sync);
    EXPECT_EQ(f.Port(2).written, sync);

    auto reply = [](std::uint8_t length, const std::string& text) {
        Bytes frame{0xC0, 0xA3, 0xA5, 0x35, 0x00, 0x00, 0x00, length, 0x00};
        frame.insert(frame.end(), 20, 0x00);
        frame.insert(frame.end(), text.begin(), text.end());
        frame.insert(frame.end(), {0x00, 0xC0});
        return frame;
    };
    EXPECT_EQ(sent[0], reply(17, "Vexlon200RNQ-V2.1"));
    EXPECT_EQ(sent[1], reply(12, "Vexlon200RNQ"));

    for (int ch = 1; ch <= 2; ++ch) {
        const Bytes& bytes = sent[static_cast<std::size_t>(ch - 1)];
        ReceiveData(f.h(), ch, bytes.data(), bytes.size());
    }
    EXPECT_EQ(f.host->log.NewestLines(),
              (std::vector<std::string>{"> 09:30:15 查找设备1............",
                                        "> 09:30:15 查找设备2............",
                                        "> 09:30:15 Channel 1: 找到设备：Vexlon200RNQ-V2.1!",
                                        "> 09:30:15 Channel 2: 找到设备：Vexlon200RNQ!"}));
    EXPECT_EQ(f.host->form.InfoPanel, "Vexlon200RNQ-V2.1");
    EXPECT_EQ(f.host->ch[1].Connected, 1);
    EXPECT_EQ(f.host->ch[2].Connected, 1);
    EXPECT_EQ(f.host->ch.DevicesFound, 2u);
}

}  // namespace
}  // namespace vexlon
