/*
 * Checks the request encoders against fixed byte layouts, using a deterministic random source so
 * that each drawn byte can be found in the output. Each table case names an encoder, its exact
 * output length and runs of bytes expected at given offsets. One parameterized test encodes into
 * an oversized, guarded buffer and checks the returned length, the header's payload-length word,
 * the trailing check value and that no byte past the length changed. A second gives a buffer one
 * byte short and expects 0 with the buffer untouched. A last test traces the 512-byte
 * configuration block field by field, including the order of the random draws, and shows the
 * configuration request carries that block twice under the parameter-0 scrambler.
 */
#include "protocol/request_encoding.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <ostream>
#include <vector>

#include "frames.h"
#include "protocol/packet_crc.h"
#include "protocol/protocol.h"

namespace vexlon {
namespace {

using test::Bytes;

// Draws 1000, 1001, ... (each cut to its bound), so a test can tell which draw landed where.
class CountingRandom final : public Random {
  public:
    // Starts at 1000 so the first draw stands out: with bound 255 it yields 1000 % 255 = 235, and
    // each later draw moves on by one.
    std::uint32_t next = 1000;
    std::uint32_t Below(std::uint32_t bound) override { return next++ % bound; }
};

RequestPart Part() {
    RequestPart part{.modelCode = 12,
                     .familyCode = 0x40,
                     .chipIndex = 2,
                     .flashSizeKB = 64,
                     .sectorCount = 64,
                     .sectorSize = 1024,
                     .eepStart = 0x08010000,
                     .flashStart = 0x08000000};
    // Each option byte differs (0xF0 ^ i), so a shifted or truncated copy of the area fails the
    // comparisons.
    for (std::size_t i = 0; i < kOptionAreaBytes; ++i)
        part.optionArea[i] = static_cast<std::uint8_t>(0xF0 ^ i);
    return part;
}

RequestSettings Settings() {
    return {.autoDetect = 15, .runTime = 0x0132, .crcChecksum = 0xA1B2, .accChecksum = 0xC3D4};
}

std::array<std::uint8_t, kBlockSize> Data() {
    std::array<std::uint8_t, kBlockSize> data;
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
    return data;
}

Bytes DataBytes() {
    const auto data = Data();
    return Bytes(data.begin(), data.end());
}

Bytes OptionBytes() {
    const auto part = Part();
    return Bytes(part.optionArea.begin(), part.optionArea.end());
}

struct Field {
    std::size_t at;
    Bytes bytes;
};

struct EncodeCase {
    const char* name;
    // Writes into the span and returns the bytes used, or 0 when the span is too small, as both
    // tests below require.
    std::size_t (*encode)(Random&, std::span<std::uint8_t>);
    std::size_t length;
    // Byte runs expected at the given offsets; bytes not listed are checked only through the check
    // value.
    std::vector<Field> fields;
};

void PrintTo(const EncodeCase& c, std::ostream* os) {
    *os << c.name;
}

// The byte an encoder gets from its first draw with bound 255.
constexpr std::uint8_t kFirstDraw = 1000 % 255;
// Scrambler keys for parameter 0: each constant with the top bit set, applied to even and odd
// payload bytes in turn.
constexpr std::uint8_t kK0 = kScramblerS0 | 0x80;
constexpr std::uint8_t kK1 = kScramblerS1 | 0x80;

const EncodeCase kCases[] = {
    {"Command",
     [](Random& r, std::span<std::uint8_t> out) {
         // 218 = 8-byte header + 64-byte parameter block + 144 zero bytes + 2-byte check value, so
         // the header's length word is 218 - 10 = 208.
         return EncodeCommand(Part(), Settings(), r, cmdExecute, subErase, out);
     },
     218,
     {{0, {0x93, 3, 0, 12, 0x40, 2, 208, 0}},
      {8 + 3, {12, 0x40, 2, kFirstDraw, 15}},
      {8 + 20, {64, 0}},
      {8 + 29, {1}},
      {8 + 48, {0xB2, 0xA1, 0xD4, 0xC3}},
      {8 + 62, {0x32, 0x01}},
      {72, Bytes(144, 0)}}},
    {"Configuration",
     [](Random& r, std::span<std::uint8_t> out) {
         // 1034 = 8 + two 512-byte blocks + 2; offsets 8 and 520 start the two scrambled copies,
         // so both begin with the same scrambled 'KQDT'.
         return EncodeConfiguration(Part(), Settings(), SerialBlock{}, RequestTexts{}, r, out);
     },
     1034,
     {{0, {0x53, 0, 0, 12, 0x40, 2, 0x00, 0x04}},
      {8, {'K' ^ kK0, 'Q' ^ kK1, 'D' ^ kK0, 'T' ^ kK1}},
      {520, {'K' ^ kK0, 'Q' ^ kK1, 'D' ^ kK0, 'T' ^ kK1}}}},
    {"DataBlock",
     [](Random&, std::span<std::uint8_t> out) {
         // Takes no random draw; 4106 = 8 + 4096 data bytes + 2, and parameter 0x0107 appears
         // little-endian at header bytes 1..2.
         return EncodeDataBlock(Part(), 0x0107, Data(), out);
     },
     4106,
     {{0, {0x55, 0x07, 0x01, 12, 0x40, 2, 0x00, 0x10}}, {8, DataBytes()}}},
    {"ProgramBlock",
     [](Random& r, std::span<std::uint8_t> out) {
         // 4170 = 8 + 64-byte parameter block + 4096 data bytes + 2, so the data starts at 72.
         return EncodeProgramBlock(Part(), Settings(), r, cmdProgramEep, 5, Data(), out);
     },
     4170,
     {{0, {0x99, 5, 0, 12, 0x40, 2, 0x40, 0x10}},
      {8 + 3, {12, 0x40, 2, kFirstDraw}},
      {72, DataBytes()}}},
    {"WriteOptionBytes",
     [](Random& r, std::span<std::uint8_t> out) {
         // 202 = 8 + 64 + 128 option bytes + 2; the draw lands at parameter-block byte 6.
         return EncodeWriteOptionBytes(Part(), Settings(), r, out);
     },
     202,
     {{0, {0x93, 0x35, 0, 12, 0x40, 2, 192, 0}}, {8 + 6, {kFirstDraw}}, {72, OptionBytes()}}},
    {"Restart",
     [](Random&, std::span<std::uint8_t> out) { return EncodeRestart(out); },
     12,
     {{0, Bytes(std::begin(kRestartPacket), std::end(kRestartPacket))}}},
    {"ReadAddress",
     [](Random& r, std::span<std::uint8_t> out) {
         // The start address and length sit little-endian at 56..61, which is offset 48 of the
         // parameter block.
         return EncodeReadAddress(Part(), Settings(), r, 0x08000120, 100, out);
     },
     74,
     {{0, {0x93, 0x79, 0, 12, 0x40, 2, 64, 0}},
      {8 + 6, {kFirstDraw}},
      {56, {0x20, 0x01, 0x00, 0x08, 100, 0}}}},
};

class Encoders : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(Encoders, FieldsAndCheckValueAndNothingPastTheLength) {
    const EncodeCase& c = GetParam();
    constexpr std::uint8_t kGuard = 0xA5;
    // 64 guard bytes past the expected length reveal any write beyond the returned size.
    std::vector<std::uint8_t> buffer(c.length + 64, kGuard);
    CountingRandom random;
    const std::size_t n = c.encode(random, buffer);
    ASSERT_EQ(n, c.length);
    // Header bytes 6..7 hold the payload length, everything between the header and the check
    // value.
    EXPECT_EQ(GetLe16(&buffer[6]), n - kHeaderSize - kCheckSize);
    EXPECT_EQ(GetLe16(&buffer[n - 2]), PacketCrc(buffer.data(), 0, n - 3));
    for (const Field& f : c.fields)
        EXPECT_EQ(Bytes(buffer.begin() + f.at, buffer.begin() + f.at + f.bytes.size()), f.bytes)
            << "at " << f.at;
    EXPECT_EQ(Bytes(buffer.begin() + n, buffer.end()), Bytes(64, kGuard));
}

TEST_P(Encoders, TooShortABufferIsLeftUntouched) {
    const EncodeCase& c = GetParam();
    // One byte short: the encoder must refuse the whole request rather than write part of it.
    std::vector<std::uint8_t> buffer(c.length - 1, 0xA5);
    CountingRandom random;
    EXPECT_EQ(c.encode(random, buffer), 0u);
    EXPECT_EQ(buffer, Bytes(c.length - 1, 0xA5));
}

INSTANTIATE_TEST_SUITE_P(Requests, Encoders, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(ConfigurationEncoding, DrawsTheWordThenTheParameterByteThenThePadding) {
    const SerialBlock serial{.snEnable = 15,
                             .snLength = 4,
                             .snIncrement = 0x0102,
                             .snWord = 0x00FFFFFF,
                             .snStart = 0x11223344,
                             .countLimitOn = 15,
                             .countLimit = 5000};
    const RequestTexts texts{.partName = "CPT2816QN24-A1-LONGER", .product = ""};
    CountingRandom random;
    std::array<std::uint8_t, kConfigBlockSize> block;
    block.fill(0xEE);
    EncodeConfigurationBlock(Part(), Settings(), serial, texts, random, block);
    const std::uint8_t* b = block.data();

    // The word at parameter-block byte 10 takes the first draw unchanged (1000), so its bound
    // exceeds 1000; the parameter byte then gets 1001 % 255 and the padding from 304 on gets one
    // draw per byte.
    EXPECT_EQ(GetLe16(b + 4 + 10), 1000);
    EXPECT_EQ(b[4 + 6], 1001 % 255);
    for (std::size_t i = 0; i < kConfigRandomCount; ++i)
        ASSERT_EQ(b[304 + i], (1002 + i) % 255) << i;
    // No draw is taken beyond the padding: 2 + kConfigRandomCount in all.
    EXPECT_EQ(random.next, 1002u + kConfigRandomCount);

    EXPECT_EQ(Bytes(b, b + 4), (Bytes{'K', 'Q', 'D', 'T'}));
    // Serial section: enable and length bytes, increment as LE16, word and start as LE32, four
    // zeros, the limit switch and a zero, then limit 5000 = 0x1388 as LE32.
    EXPECT_EQ(Bytes(b + 68, b + 90),
              (Bytes{15,   4, 0x02, 0x01, 0xFF, 0xFF, 0xFF, 0x00, 0x44, 0x33, 0x22,
                     0x11, 0, 0,    0,    0,    15,   0,    0x88, 0x13, 0,    0}));
    EXPECT_EQ(Bytes(b + 112, b + 240), OptionBytes());
    // The 21-character part name is cut to its 16-byte field with no terminator.
    EXPECT_EQ(std::string(b + 240, b + 256), "CPT2816QN24-A1-L");
    // An empty product name is written as '?' followed by zeros.
    EXPECT_EQ(Bytes(b + 256, b + 258), (Bytes{'?', 0}));
    EXPECT_EQ(Bytes(b + 368, b + 508), Bytes(140, 0));
    // Two checks close the block: PacketCrc of bytes 0..507 at 508, then at 510 the low 16 bits of
    // the byte sum of 0..509, a sum that covers the CRC as well.
    EXPECT_EQ(GetLe16(b + 508), PacketCrc(b, 0, 507));
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < 510; ++i)
        sum += b[i];
    EXPECT_EQ(GetLe16(b + 510), sum & 0xFFFF);

    // The request carries that same block twice, scrambled with parameter 0.
    CountingRandom again;
    std::array<std::uint8_t, kConfigurationRequestLength> request;
    // A fresh CountingRandom repeats the same draws, so the request must hold exactly this block.
    ASSERT_EQ(EncodeConfiguration(Part(), Settings(), serial, texts, again, request),
              request.size());
    // The scrambler is an XOR with fixed keys, so applying it again with parameter 0 undoes it in
    // place.
    ScrambleConfiguration(request.data() + kHeaderSize, kConfigPayload, 0);
    EXPECT_EQ(Bytes(request.begin() + 8, request.begin() + 520), Bytes(block.begin(), block.end()));
    EXPECT_EQ(Bytes(request.begin() + 520, request.begin() + 1032),
              Bytes(block.begin(), block.end()));
}

}  // namespace
}  // namespace vexlon
