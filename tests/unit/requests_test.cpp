/*
 * Drives the channel-level send functions on a test host and inspects the packets they write to
 * the fake ports. The Requests fixture fills the chip description, opens every port and seeds the
 * image and NVM buffers with position-dependent bytes. Sent unframes what one port received and
 * expects exactly one packet. The tests pin the 64-byte parameter block byte by byte and cover
 * command, read, block download and program requests. They also cover the configuration request
 * with its two scrambled copies, text field cutting, the scrambler's keys and its own inverse, and
 * that the read range sits under the check value.
 */
#include "channel/requests.h"

#include <gtest/gtest.h>

#include <cstring>

#include "frames.h"
#include "host_fixture.h"
#include "protocol/packet_crc.h"
#include "protocol/protocol.h"
#include "protocol/request_encoding.h"

namespace vexlon {
namespace {

using test::Bytes;

class Requests : public ::testing::Test {
  protected:
    // h refers into f, so f must be declared first; members are initialised in declaration order.
    test::HostFixture f;
    Host& h = f.h();

    // These chip fields match Part() in the encoding test, so bytes such as 12, 0x40, 2 and size
    // 64 recur in the expected headers.
    Requests() {
        h.chip.modelCode = 12;
        h.chip.familyCode = 0x40;
        h.chip.chipIndex = 2;
        h.chip.flashSizeKB = 64;
        h.chip.sectorCount = 64;
        h.chip.sectorSize = 1024;
        h.chip.flashStart = 0x08000000;
        h.chip.eepStart = 0x08010000;
        h.chip.eepSize = 1024;
        for (int ch = 1; ch <= kMaxChannels; ++ch)
            f.Port(ch).open = true;
        // The image pattern mixes in bits 8 and 16 of the index, so blocks taken from different
        // offsets differ and a wrong offset fails ImageAt8K.
        for (std::size_t i = 0; i < h.images.image.size(); ++i)
            h.images.image[i] = static_cast<std::uint8_t>(i ^ (i >> 8) ^ (i >> 16));
        for (std::size_t i = 0; i < h.images.nvm.size(); ++i)
            h.images.nvm[i] = static_cast<std::uint8_t>(0x40 + i);
    }
    // The one packet written to the channel's port since the last call.
    Bytes Sent(int ch = 1) {
        // Unframe splits the raw port output into packets; clearing written means the next call
        // sees only new output.
        auto packets = test::Unframe(f.Port(ch).written);
        f.Port(ch).written.clear();
        EXPECT_EQ(packets.size(), 1u);
        // Returns an empty packet when nothing was sent, so callers check the size before
        // indexing.
        return packets.empty() ? Bytes{} : packets.back();
    }
    static bool CheckValueHolds(const Bytes& p) {
        // The last two bytes must be the little-endian PacketCrc of the bytes up to index size -
        // 3.
        return p.size() >= 2 && GetLe16(&p[p.size() - 2]) == PacketCrc(p.data(), 0, p.size() - 3);
    }
};

TEST_F(Requests, RestartRequestAndItsFrame) {
    // The whole port output is compared, so the framing around the 12-byte restart packet and the
    // trailing 0xFF bytes are pinned too.
    SendRestart(h, 3);
    EXPECT_EQ(f.Port(3).written, (Bytes{0xC0, 0x8A, 0x52, 0x45, 0x53, 0x54, 0xA8, 0x02, 0x00, 0x00,
                                        0x00, 0xCD, 0x02, 0xC0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(Requests, ParameterBlockFields) {
    h.settings = {.snFlags = 0x60,
                  .supplyFlags = 0x21,
                  .outputFlags = 0x12,
                  .autoDetect = 15,
                  .insertSettle = 16,
                  .removeSettle = 17,
                  .powerUpSettle = 10,
                  .powerDownSettle = 100,
                  .runTime = 0x0132};
    h.chip.targetFlags = 0x42;
    h.chip.programFlags = 0x91;
    h.chip.familyFlags = 1;
    h.images.crcChecksum = 0xA1B2;
    h.images.accChecksum = 0xC3D4;
    h.reservedChecksums = {0x1111, 0x2222, 0x3333, 0x4444};
    // Every random byte becomes 77, which lands at block byte 6.
    f.random.constant = 77;
    Bytes block(64, 0xEE);
    // 0xBEEF is written little-endian at bytes 10..11; eepStart 0x08010000 is split, with the low
    // half 0x0000 at 30..31 and the high half 0x0801 at 46..47.
    BuildParameterBlock(h, block.data(), 0xBEEF);
    const Bytes expected{
        0,    0,    0,    12,   0x40, 2,    77,   15,     // 0..7
        0,    0,    0xEF, 0xBE, 0,    0,    0,    0,      // 8..15
        0x00, 0x00, 0x01, 0x00, 0x40, 0x00, 64,   0,      // 16..23: size, KB, sectors
        0x00, 0x04, 0,    0,    0,    1,    0x00, 0x00,   // 24..31: eepStart low half
        0x60, 0x21, 0x12, 0x42, 0x91, 1,    0x00, 0x00,   // 32..39
        0x00, 0x08, 10,   100,  16,   17,   0x01, 0x08,   // 40..47: eepStart high half
        0xB2, 0xA1, 0xD4, 0xC3, 0x22, 0x22, 0x11, 0x11,   // 48..55: words 2, 1
        0x44, 0x44, 0x33, 0x33, 0,    0,    0x32, 0x01};  // 56..63: words 4, 3, runTime
    EXPECT_EQ(block, expected);
}

TEST_F(Requests, ShortRequestClearsWhatTheBufferHeldBefore) {
    // The link's packet buffer is dirtied first, so the zero tail at 72..215 shows the encoder
    // clears it.
    h.Link(2).packet.fill(0x99);
    // subBlankCheck appears as parameter 5 in header bytes 1..2.
    SendCommand(h, 2, cmdExecute, subBlankCheck);
    const Bytes p = Sent(2);
    ASSERT_EQ(p.size(), 218u);
    EXPECT_EQ(Bytes(p.begin(), p.begin() + 8), (Bytes{0x93, 0x05, 0x00, 12, 0x40, 2, 208, 0}));
    EXPECT_EQ(p[8 + 29], 1);
    EXPECT_EQ(Bytes(p.begin() + 72, p.begin() + 216), Bytes(144, 0));
    EXPECT_TRUE(CheckValueHolds(p));
}

TEST_F(Requests, ReadNextChoosesTheAreaByPhase) {
    h.ch[1].BlockPos = 12;
    // Outside kPhaseEep the read uses code 0x9B, and BlockPos becomes the parameter.
    SendReadNext(h, 1);
    Bytes p = Sent();
    EXPECT_EQ(Bytes(p.begin(), p.begin() + 3), (Bytes{0x9B, 12, 0}));
    h.ch[1].Phase = kPhaseEep;
    h.ch[1].BlockPos = 4;
    SendReadNext(h, 1);
    p = Sent();
    EXPECT_EQ(Bytes(p.begin(), p.begin() + 3), (Bytes{0x9D, 4, 0}));
}

struct BlockCase {
    const char* name;
    void (*send)(Host&);
    std::uint8_t code;
    std::uint16_t param;
    std::size_t length;
    // Offset of the first data byte: 8 for download blocks and 72 for program blocks, which carry
    // the parameter block first.
    std::size_t dataAt;
    // The expected data; index is the byte within the block.
    std::uint8_t (*expected)(const Host&, std::size_t);
};

void PrintTo(const BlockCase& c, std::ostream* os) {
    *os << c.name;
}

// BlockPos 8 maps to image offset 8192, so positions count 1-KB units while each block carries
// 4096 bytes.
std::uint8_t ImageAt8K(const Host& h, std::size_t i) {
    return h.images.image[8192 + i];
}
// The data area comes from the NVM buffer: its first eepSize bytes, the rest 0xFF.
std::uint8_t DataArea(const Host& h, std::size_t i) {
    return i < h.chip.eepSize ? h.images.nvm[i] : 0xFF;
}
std::uint8_t Blank(const Host&, std::size_t) {
    return 0xFF;
}

class BlockRequests : public Requests, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(BlockRequests, ParameterAndData) {
    const BlockCase& c = GetParam();
    c.send(h);
    const Bytes p = Sent();
    // ASSERT in the loop below stops at the first wrong data byte instead of reporting up to 4096
    // failures.
    ASSERT_EQ(p.size(), c.length);
    EXPECT_EQ(p[0], c.code);
    EXPECT_EQ(GetLe16(&p[1]), c.param);
    EXPECT_TRUE(CheckValueHolds(p));
    for (std::size_t i = 0; i < 4096; ++i)
        ASSERT_EQ(p[c.dataAt + i], c.expected(h, i)) << c.name << " byte " << i;
}

INSTANTIATE_TEST_SUITE_P(Blocks, BlockRequests,
                         ::testing::Values(BlockCase{"MainDownloadBlock",
                                                     [](Host& h) {
                                                         h.ch[1].Phase = kPhaseDownloadBlocks;
                                                         h.ch[1].BlockPos = 8;
                                                         SendDownloadNext(h, 1);
                                                     },
                                                     0x55, 8, 4106, 8, ImageAt8K},
                                           BlockCase{"FirstDataAreaDownloadBlock",
                                                     [](Host& h) {
                                                         // With BlockTotal 64, block 64 is the first of the
                                                         // data area, so its bytes come from the start of the
                                                         // NVM buffer.
                                                         h.ch[1].BlockTotal = 64;
                                                         SendEepBlock(h, 1, 64);
                                                     },
                                                     0x55, 64, 4106, 8, DataArea},
                                           BlockCase{"DataAreaDownloadBlockBeyondTheArea",
                                                     [](Host& h) {
                                                         h.ch[1].BlockTotal = 64;
                                                         // Block 68 lies four 1-KB units past the start of
                                                         // the data area, beyond all 1024 bytes of it, so
                                                         // every byte is expected as 0xFF.
                                                         SendEepBlock(h, 1, 68);
                                                     },
                                                     0x55, 68, 4106, 8, Blank},
                                           BlockCase{"MainProgramBlock",
                                                     [](Host& h) {
                                                         h.ch[1].BlockPos = 8;
                                                         SendProgramNext(h, 1);
                                                     },
                                                     0x95, 8, 4170, 72, ImageAt8K},
                                           BlockCase{"DataAreaProgramBlock",
                                                     [](Host& h) {
                                                         h.ch[1].Phase = kPhaseEep;
                                                         // BlockPos stays 0, so the data-area program block
                                                         // goes out with code 0x99 and parameter 0.
                                                         SendProgramNext(h, 1);
                                                     },
                                                     0x99, 0, 4170, 72, DataArea}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(Requests, MainBlockBeyondTheImageBufferIsPaddedNotOverread) {
    h.ch[1].Phase = kPhaseDownloadBlocks;
    h.ch[1].BlockPos = 4094;  // the block's last 2 KB lie beyond the 4-MB image
    SendDownloadNext(h, 1);
    const Bytes p = Sent();
    ASSERT_EQ(p.size(), 4106u);
    // 4094 × 1024 = 4,192,256 leaves 2048 bytes of the 4,194,304-byte buffer, so block byte 2047
    // is the buffer's last byte and the remaining 2048 are 0xFF.
    EXPECT_EQ(p[8 + 2047], h.images.image[kImageBufferSize - 1]);
    EXPECT_EQ(Bytes(p.begin() + 8 + 2048, p.begin() + 8 + 4096), Bytes(2048, 0xFF));
}

TEST_F(Requests, ConfigurationRequest) {
    h.sn = {.snEnable = 15,
            .snLength = 4,
            .snIncrement = 0x0102,
            .snWord = 0x00FFFFFF,
            .snStart = 0x11223344};
    h.settings.countLimitOn = 15;
    h.settings.countLimit = 5000;
    for (std::size_t i = 0; i < kOptionAreaSize; ++i)
        h.chip.optionArea[i] = static_cast<std::uint8_t>(0xF0 ^ i);
    // 15 characters with a trailing space: the space is kept and the 16-byte field ends in one
    // zero.
    h.form.MCUNameEdit.text = "CPT2816QN24-A1 ";
    h.form.ProductEdit.text = "";
    // Pre-filled so stale bytes would show in any field the encoder skips.
    h.Link(1).packet.fill(0x77);
    SendConfiguration(h, 1);
    Bytes p = Sent();
    ASSERT_EQ(p.size(), 1034u);
    EXPECT_EQ(Bytes(p.begin(), p.begin() + 8), (Bytes{0x53, 0, 0, 12, 0x40, 2, 0x00, 0x04}));
    EXPECT_TRUE(CheckValueHolds(p));
    // The payload holds two identical scrambled 512-byte copies, at 8 and at 520.
    EXPECT_TRUE(std::equal(p.begin() + 8, p.begin() + 520, p.begin() + 520));
    EXPECT_EQ(p[8], 'K' ^ (kScramblerS0 | 0x80));
    EXPECT_EQ(p[9], 'Q' ^ (kScramblerS1 | 0x80));

    // Unscrambling with parameter 0 restores both copies in place.
    ScrambleConfiguration(p.data() + 8, 1024, 0);
    const std::uint8_t* b = p.data() + 520;  // either copy; they are equal
    EXPECT_EQ(GetLe16(b + 508), PacketCrc(b, 0, 507));
    std::uint32_t sum = 0;
    for (int i = 0; i < 510; ++i)
        sum += b[i];
    EXPECT_EQ(GetLe16(b + 510), sum & 0xFFFF);
    EXPECT_EQ(Bytes(b, b + 4), (Bytes{'K', 'Q', 'D', 'T'}));
    EXPECT_EQ(b[4 + 29], 1);  // the parameter block
    EXPECT_EQ(GetLe16(b + 4 + 20), 64);
    EXPECT_EQ(Bytes(b + 68, b + 90),
              (Bytes{15,   4, 0x02, 0x01, 0xFF, 0xFF, 0xFF, 0x00, 0x44, 0x33, 0x22,
                     0x11, 0, 0,    0,    0,    15,   0,    0x88, 0x13, 0,    0}));
    EXPECT_EQ(Bytes(b + 90, b + 112), Bytes(22, 0));
    EXPECT_TRUE(std::equal(b + 112, b + 240, h.chip.optionArea.begin()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 240), 16),
              std::string("CPT2816QN24-A1 \0", 16));
    EXPECT_EQ(b[256], '?');
    EXPECT_EQ(Bytes(b + 257, b + 304), Bytes(47, 0));
    // Each random padding byte must be below 255.
    for (int i = 304; i < 368; ++i)
        EXPECT_LE(b[i], 254) << i;
    EXPECT_EQ(Bytes(b + 368, b + 508), Bytes(140, 0));
}

TEST_F(Requests, TextFieldsAreCutToTheirWidth) {
    h.form.ProductEdit.text = std::string(60, 'x');
    std::array<std::uint8_t, 512> block{};
    BuildConfigurationBlock(h, block.data());
    // A 60-character product is cut to the 48-byte field at 256..303, and its last byte stays
    // text, so a full field carries no terminator.
    EXPECT_EQ(std::string(block.begin() + 256, block.begin() + 304), std::string(48, 'x'));
    EXPECT_EQ(block[304 - 1], 'x');

    Bytes field(8, 0xEE);
    // PutText pads the rest of its width with zeros and touches nothing outside it.
    PutText(field.data() + 1, "ab", 6);
    EXPECT_EQ(field, (Bytes{0xEE, 'a', 'b', 0, 0, 0, 0, 0xEE}));
}

TEST_F(Requests, ScramblerKeysAndInverse) {
    Bytes bytes(6, 0);
    // On zero input the output shows the keys: the parameter's low byte ^ S0 on even bytes and its
    // high byte ^ S1 on odd bytes, each with the top bit set.
    ScrambleConfiguration(bytes.data(), bytes.size(), 0x1234);
    const std::uint8_t k0 = (0x34 ^ kScramblerS0) | 0x80;
    const std::uint8_t k1 = (0x12 ^ kScramblerS1) | 0x80;
    EXPECT_EQ(bytes, (Bytes{k0, k1, k0, k1, k0, k1}));
    // Scrambling twice with the same parameter restores the input, since it is a plain XOR.
    ScrambleConfiguration(bytes.data(), bytes.size(), 0x1234);
    EXPECT_EQ(bytes, Bytes(6, 0));
}

TEST_F(Requests, OptionByteWriteRequest) {
    for (std::size_t i = 0; i < kOptionAreaSize; ++i)
        h.chip.optionArea[i] = static_cast<std::uint8_t>(i * 3);
    SendWriteOptionBytes(h, 4);
    const Bytes p = Sent(4);
    ASSERT_EQ(p.size(), 202u);
    EXPECT_EQ(Bytes(p.begin(), p.begin() + 8), (Bytes{0x93, 0x35, 0, 12, 0x40, 2, 192, 0}));
    // The option bytes follow the parameter block at 72..199, and the check value follows at 200.
    EXPECT_TRUE(std::equal(p.begin() + 72, p.begin() + 200, h.chip.optionArea.begin()));
    EXPECT_EQ(GetLe16(&p[200]), PacketCrc(p.data(), 0, 199));
}

TEST_F(Requests, ReadAddressRequestCarriesRangeUnderItsCheckValue) {
    h.readStart = 0x08000120;
    h.readLength = 100;
    SendReadAddress(h);
    const Bytes first = Sent();
    ASSERT_EQ(first.size(), 74u);
    EXPECT_EQ(Bytes(first.begin(), first.begin() + 8), (Bytes{0x93, 0x79, 0, 12, 0x40, 2, 64, 0}));
    // Start 0x08000120 and length 100, both little-endian, at 56..61.
    EXPECT_EQ(Bytes(first.begin() + 56, first.begin() + 62),
              (Bytes{0x20, 0x01, 0x00, 0x08, 100, 0}));
    EXPECT_EQ(GetLe16(&first[72]), PacketCrc(first.data(), 0, 71));
    f.random.constant = 5;  // the random byte held still, only the range changes
    SendReadAddress(h);
    const Bytes a = Sent();
    h.readLength = 112;
    SendReadAddress(h);
    const Bytes b = Sent();
    // Only readLength differs between a and b, so unequal check values show the range lies inside
    // the checked bytes.
    EXPECT_NE(GetLe16(&a[72]), GetLe16(&b[72]));
    EXPECT_EQ(GetLe16(&b[72]), PacketCrc(b.data(), 0, 71));
}

}  // namespace
}  // namespace vexlon
