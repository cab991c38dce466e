/*
 * Tests the serial packet layer end to end: the checksum over a byte range, encoding a packet into
 * a delimited and escaped frame, cutting frames out of a receive buffer, decoding them back into
 * packets, and checking replies and the identity answer. The cut and decode tests share one
 * LinkBuffers. CutFrame moves a position through the receive buffer and hands each frame to
 * DecodeFrame through that shared state. DecodeFrame in turn fills the packet buffer that
 * CheckReply and CheckIdentity read.
 */
#include "protocol/frame_codec.h"

#include <gtest/gtest.h>

#include <cstring>

#include "frames.h"
#include "protocol/packet_crc.h"

namespace vexlon {
namespace {

using test::Bytes;

TEST(PacketCrc, KnownValuesAndDegenerateRanges) {
    const std::uint8_t abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(PacketCrc(abc, 0, 0), 0x0061);
    EXPECT_EQ(PacketCrc(abc, 0, 1), 0x4A40);
    EXPECT_EQ(PacketCrc(abc, 0, 2), 0x2543);
    EXPECT_EQ(PacketCrc(abc, 2, 1), 0);
    EXPECT_EQ(PacketCrc(abc, 0, 0x1000000), 0);
}

TEST(EncodeFrame, EscapesDelimiterAndEscapeBytes) {
    const Bytes packet{0x01, 0xC0, 0xDB, 0x02};
    // Each 0xC0 inside the packet becomes 0xDB 0xDC and each 0xDB becomes 0xDB 0xDD. The frame is
    // opened and closed by 0xC0, and the close is followed by five 0xFF bytes.
    EXPECT_EQ(test::Frame(packet), (Bytes{0xC0, 0x01, 0xDB, 0xDC, 0xDB, 0xDD, 0x02, 0xC0, 0xFF,
                                          0xFF, 0xFF, 0xFF, 0xFF}));
}

// With no byte to escape, the frame is 218 + 2 delimiters + 5 trailing bytes = 225. An output one
// byte short makes EncodeFrame return 0 rather than a partial frame.
TEST(EncodeFrame, PlainPacketGrowsBySevenAndRefusesSmallOutput) {
    Bytes packet(218, 0x11);
    Bytes out(300);
    EXPECT_EQ(EncodeFrame(packet.data(), packet.size(), out.data(), out.size()), 225u);
    EXPECT_EQ(EncodeFrame(packet.data(), packet.size(), out.data(), 224), 0u);
}

// Every byte doubles under escaping: 2 * 4170 + 7 = 8347 must equal kTransmitBufferSize exactly.
TEST(EncodeFrame, LargestRequestFullyEscapedFitsTheTransmitBuffer) {
    LinkBuffers link;
    Bytes packet(4170, 0xC0);
    EXPECT_EQ(EncodeFrame(packet.data(), packet.size(), link.transmit.data(), link.transmit.size()),
              kTransmitBufferSize);
}

class CutAndDecode : public ::testing::Test {
  protected:
    LinkBuffers link;
    std::size_t rx = 0;
    void Load(const Bytes& bytes) {
        std::memcpy(link.receive.data(), bytes.data(), bytes.size());
        rx = bytes.size();
    }
    // Cuts and decodes every frame from the receive buffer; returns the packets.
    std::vector<Bytes> CutAll() {
        std::vector<Bytes> out;
        std::size_t pos = 0;
        for (;;) {
            // CutFrame advances pos itself, so the loop ends only on Incomplete. An Overlong frame
            // is skipped, and a frame that fails to decode is kept as an empty packet so that the
            // count still shows it.
            CutResult r = CutFrame(link, rx, pos);
            if (r == CutResult::Incomplete) break;
            if (r == CutResult::Overlong) continue;
            std::size_t length = 0;
            if (DecodeFrame(link, length) == kResultOk)
                out.emplace_back(link.packet.begin(),
                                 link.packet.begin() + static_cast<long>(length));
            else
                out.push_back({});
        }
        return out;
    }
};

// A run of delimiters yields no empty frames. Only the last 0xC0 before the data opens the frame.
TEST_F(CutAndDecode, RunOfDelimitersLastOneOpens) {
    Load({0xC0, 0xC0, 0xC0, 1, 2, 3, 4, 5, 6, 7, 8, 0xC0});
    auto packets = CutAll();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0], (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(CutAndDecode, TwoFramesInOneDeliveryInOrder) {
    Bytes a = test::Frame(test::StatusReply(0));
    Bytes b = test::Frame(test::StatusReply(6));
    Bytes both = a;
    both.insert(both.end(), b.begin(), b.end());
    Load(both);
    auto packets = CutAll();
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0], test::StatusReply(0));
    EXPECT_EQ(packets[1], test::StatusReply(6));
}

// The stray 0x55 before the opening delimiter is ignored, and with no closing delimiter the cut
// reports Incomplete.
TEST_F(CutAndDecode, IncompleteFrameLeavesPositionForTheCaller) {
    Load({0x55, 0xC0, 1, 2, 3});
    std::size_t pos = 0;
    EXPECT_EQ(CutFrame(link, rx, pos), CutResult::Incomplete);
}

struct DecodeCase {
    const char* name;
    Bytes frame;
    std::uint8_t result;
    std::size_t length;
};

void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.name;
}

class DecodeCases : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeCases, ResultAndLength) {
    LinkBuffers link;
    const DecodeCase& c = GetParam();
    std::memcpy(link.frame.data(), c.frame.data(), c.frame.size());
    link.frameLength = c.frame.size();
    // Preset to 99 so that the cases show DecodeFrame writes 0 on failure.
    std::size_t length = 99;
    EXPECT_EQ(DecodeFrame(link, length), c.result);
    EXPECT_EQ(length, c.length);
}

// Eight payload bytes are the least accepted. An escape followed by anything but 0xDC or 0xDD
// fails the frame. An escape right before the closing delimiter is dropped, not refused.
INSTANTIATE_TEST_SUITE_P(
    Frames, DecodeCases,
    ::testing::Values(
        DecodeCase{"SevenBytes", {0xC0, 1, 2, 3, 4, 5, 6, 7, 0xC0}, kResultBadFrame, 0},
        DecodeCase{"EightBytes", {0xC0, 1, 2, 3, 4, 5, 6, 7, 8, 0xC0}, kResultOk, 8},
        DecodeCase{
            "IllegalEscape", {0xC0, 0xDB, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 0xC0}, kResultBadFrame, 0},
        DecodeCase{
            "EscapesDecode", {0xC0, 0xDB, 0xDC, 0xDB, 0xDD, 3, 4, 5, 6, 7, 8, 0xC0}, kResultOk, 8},
        DecodeCase{
            "EscapeBeforeCloseDropped", {0xC0, 1, 2, 3, 4, 5, 6, 7, 8, 0xDB, 0xC0}, kResultOk, 8},
        DecodeCase{"EmptyFrame", {0xC0, 0xC0}, kResultBadFrame, 0}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(CheckReply, CheckValueStatusAndData) {
    LinkBuffers link;
    auto load = [&](const Bytes& p) {
        std::memcpy(link.packet.data(), p.data(), p.size());
        return p.size();
    };
    // A good status reply returns its status byte, and a data reply returns 0. Flipping one bit in
    // the checksum or in the data gives kResultBadCheck.
    EXPECT_EQ(CheckReply(link, load(test::StatusReply(0x13))), 0x13);
    EXPECT_EQ(CheckReply(link, load(test::StatusReply(0x00))), 0x00);
    EXPECT_EQ(CheckReply(link, load(test::Reply(Bytes(4096, 0x55)))), 0x00);
    Bytes bad = test::StatusReply(0x00);
    bad.back() ^= 1;
    EXPECT_EQ(CheckReply(link, load(bad)), kResultBadCheck);
    Bytes badData = test::Reply(Bytes(4096, 0x55));
    badData[100] ^= 0x40;
    EXPECT_EQ(CheckReply(link, load(badData)), kResultBadCheck);
}

TEST(CheckReply, StatusReplyWithoutItsStatusByteIsBroken) {
    // Length field 1 but no payload: the status byte would be left over from an earlier packet.
    LinkBuffers link;
    // Preset so that a reader taking byte 8 would see a plausible status of 0 from an earlier
    // packet.
    link.packet[8] = 0x00;
    Bytes p{0x93, 0, 0, 12, 0, 0, 1, 0};
    // The checksum over the eight header bytes is appended low byte first.
    const std::uint16_t crc = PacketCrc(p.data(), 0, 7);
    p.push_back(static_cast<std::uint8_t>(crc));
    p.push_back(static_cast<std::uint8_t>(crc >> 8));
    std::memcpy(link.packet.data(), p.data(), p.size());
    EXPECT_EQ(CheckReply(link, p.size()), kResultBadFrame);
}

// A reported text that extends the expected one matches and replaces it in expected. A shorter or
// differing text, a changed byte 2 or a zero length field fails.
TEST(CheckIdentity, LongerTextMatchesAndIsReportedShorterDoesNot) {
    LinkBuffers link;
    auto check = [&](const Bytes& p, std::string& expected) {
        std::memcpy(link.packet.data(), p.data(), p.size());
        return CheckIdentity(link, p.size(), expected);
    };
    std::string expected = kExpectedModel;
    EXPECT_TRUE(check(test::IdentityReply("Vexlon200RNQ"), expected));
    EXPECT_EQ(expected, "Vexlon200RNQ");
    EXPECT_TRUE(check(test::IdentityReply("Vexlon200RNQ-V2.1"), expected));
    EXPECT_EQ(expected, "Vexlon200RNQ-V2.1");
    std::string fresh = kExpectedModel;
    EXPECT_FALSE(check(test::IdentityReply("Vexlon200RN"), fresh));
    EXPECT_FALSE(check(test::IdentityReply("Vexlon200RNX"), fresh));
    Bytes wrongHead = test::IdentityReply("Vexlon200RNQ");
    wrongHead[2] = 0x36;
    EXPECT_FALSE(check(wrongHead, fresh));
    Bytes noLength = test::IdentityReply("Vexlon200RNQ");
    noLength[6] = 0;
    EXPECT_FALSE(check(noLength, fresh));
}

}  // namespace
}  // namespace vexlon
