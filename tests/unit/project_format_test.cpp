/*
 * Checks the project file codec, where EncodeProject turns a ProjectRecord into bytes using a
 * seeded random source and DecodeProject reads them back and returns a result code. SampleRecord
 * builds a record with every field filled, and Encode and Decode wrap the two calls. Reseal
 * recomputes the byte sum after a test flips a bit, so that a check placed behind the sum can be
 * reached. The tests pin file sizes, the byte offsets of header fields and section tags, the round
 * trip of every field, and the code each kind of damage, truncation or out-of-range size yields.
 */
#include <gtest/gtest.h>

#include "fakes.h"
#include "project/project_format.h"
#include "project/project_masks.h"
#include "protocol/packet_crc.h"

namespace vexlon {
namespace {

using Bytes = std::vector<std::uint8_t>;

// kb sets the image size in kilobytes. eepBytes sets both the data-area vector and its header
// count, and the two must agree or decoding refuses the file.
ProjectRecord SampleRecord(std::size_t kb, std::size_t eepBytes) {
    ProjectRecord r;
    r.modelName = "Vexlon200XXX";
    r.partName = "LKS32MC089R6Qx";
    r.productName = "motor_ctrl_v2.hex";
    r.countLimit = 0xFFFFFFFF;
    r.snDisplayFlags = 5;
    r.eepSize = static_cast<std::uint16_t>(eepBytes);
    r.flashStart = 0x08000000;
    r.eepStart = 0x08010000;
    r.reservedAddress = 0x1234;
    r.accChecksum = 0xBEEF;
    r.crcChecksum = 0x1F2E;
    r.reservedChecksums = {1, 2, 0xFFFF, 4};
    for (std::size_t i = 0; i < r.cfg.size(); ++i)
        r.cfg[i] = static_cast<std::uint8_t>(i * 3 + 1);
    r.image.resize(kb * 1024);
    for (std::size_t i = 0; i < r.image.size(); ++i)
        r.image[i] = static_cast<std::uint8_t>(i ^ (i >> 8) ^ (i >> 13));
    r.eep.resize(eepBytes);
    for (std::size_t i = 0; i < r.eep.size(); ++i)
        r.eep[i] = static_cast<std::uint8_t>(0xA0 + i * 7);
    return r;
}

// Seeding the fake random source makes a given seed produce the same bytes on every run, and
// TwoSavesDifferButReadAlike relies on different seeds producing different files.
Bytes Encode(const ProjectRecord& r, std::uint64_t seed = 99) {
    test::FakeRandom random;
    random.generator = XorShiftRandom(seed);
    return EncodeProject(r, random);
}

// The record is copied to out even when decoding fails. out may be null when only the code
// matters.
int Decode(const Bytes& file, ProjectRecord* out = nullptr) {
    ProjectRecord r;
    const int code = DecodeProject(file.data(), file.size(), r);
    if (out) *out = r;
    return code;
}

// Makes the stored sum right again after a deliberate change, so that a check behind it shows.
void Reseal(Bytes& file) {
    // The stored sum is the 4 bytes just before the trailer and covers every byte in front of it,
    // wrapping as a 32-bit unsigned value; DamageIsFound reaches the same place as size − 260.
    const std::size_t sumAt = file.size() - kProjectTrailerSize - 4;
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < sumAt; ++i)
        sum += file[i];
    PutLe32(file.data() + sumAt, sum);
}

// Each kilobyte of image adds 1025 bytes: 69300 − 36500 = 32800 = 32 × 1025. ProjectFileSize must
// agree with what EncodeProject writes, including for a data area that is not a whole kilobyte
// (1500 bytes).
TEST(ProjectFormat, SizesFollowTheParts) {
    EXPECT_EQ(Encode(SampleRecord(32, 1024)).size(), 37526u);
    EXPECT_EQ(Encode(SampleRecord(32, 0)).size(), 36500u);
    EXPECT_EQ(Encode(SampleRecord(64, 0)).size(), 69300u);
    EXPECT_EQ(ProjectFileSize(32 * 1024, 1024), 37526u);
    EXPECT_EQ(ProjectFileSize(64 * 1024, 0), 69300u);
    EXPECT_EQ(Encode(SampleRecord(1, 1500)).size(), ProjectFileSize(1024, 1500));
}

// Covers an empty data area, a small one, exactly one kilobyte and one above two kilobytes. The
// size is streamed into the assertion so a failure names its case.
TEST(ProjectFormat, RoundTripKeepsEveryField) {
    for (std::size_t eep :
         {std::size_t{0}, std::size_t{16}, std::size_t{1024}, std::size_t{2100}}) {
        const ProjectRecord in = SampleRecord(32, eep);
        ProjectRecord out;
        ASSERT_EQ(Decode(Encode(in), &out), kProjectOk) << eep;
        EXPECT_EQ(out.modelName, in.modelName);
        EXPECT_EQ(out.partName, in.partName);
        EXPECT_EQ(out.productName, in.productName);
        EXPECT_EQ(out.countLimit, in.countLimit);
        EXPECT_EQ(out.snDisplayFlags, in.snDisplayFlags);
        EXPECT_EQ(out.eepSize, in.eepSize);
        EXPECT_EQ(out.flashStart, in.flashStart);
        EXPECT_EQ(out.eepStart, in.eepStart);
        EXPECT_EQ(out.reservedAddress, in.reservedAddress);
        EXPECT_EQ(out.accChecksum, in.accChecksum);
        EXPECT_EQ(out.crcChecksum, in.crcChecksum);
        EXPECT_EQ(out.reservedChecksums, in.reservedChecksums);
        EXPECT_EQ(out.cfg, in.cfg);
        EXPECT_EQ(out.image, in.image);
        EXPECT_EQ(out.eep, in.eep);
    }
}

// The seed only changes bytes after the header: the headers are equal byte for byte, the files
// differ elsewhere, and both decode to the same contents.
TEST(ProjectFormat, TwoSavesDifferButReadAlike) {
    const ProjectRecord in = SampleRecord(32, 1024);
    const Bytes a = Encode(in, 1);
    const Bytes b = Encode(in, 2);
    EXPECT_NE(a, b);
    EXPECT_TRUE(std::equal(a.begin(), a.begin() + kProjectHeaderSize, b.begin()));
    ProjectRecord ra, rb;
    ASSERT_EQ(Decode(a, &ra), kProjectOk);
    ASSERT_EQ(Decode(b, &rb), kProjectOk);
    EXPECT_EQ(ra.image, rb.image);
    EXPECT_EQ(ra.cfg, rb.cfg);
}

// Offsets for a 32 KB image with 1024 data bytes are as follows. The signature is followed by
// bytes 6 and 7, then the model name at 8 and the part name at 24, each character XORed with
// kProjectTextMask. The display flags sit at 256, the main length at 258, the data-area length at
// 262, the flash start at 280, and the third reserved checksum at 314 + 8, at four bytes per
// checksum.
TEST(ProjectFormat, HeaderLayout) {
    const Bytes file = Encode(SampleRecord(32, 1024));
    EXPECT_EQ(std::string(file.begin(), file.begin() + 6), "Tolvar");
    EXPECT_EQ(file[6], 1);
    EXPECT_EQ(file[7], 12);
    EXPECT_EQ(file[8], 'V' ^ kProjectTextMask);
    EXPECT_EQ(file[24], 'L' ^ kProjectTextMask);
    EXPECT_EQ(file[24 + 14], 0);  // the part name's padding stays zero
    EXPECT_EQ(file[256], 5);
    EXPECT_EQ(GetLe32(file.data() + 258), 32u * 1024);
    EXPECT_EQ(GetLe16(file.data() + 262), 1024);
    EXPECT_EQ(GetLe32(file.data() + 280), 0x08000000u);
    EXPECT_EQ(GetLe32(file.data() + 314 + 8), 0xFFFFu);
    EXPECT_EQ(file[2403] ^ kProjectCfgTagMask, 'C');
    EXPECT_EQ(file[3431] ^ kProjectMfmTagMask, 'M');
    // The main section is a 3-byte tag, one more byte and 32 runs of 1025 bytes, so it starts at
    // 3431 and the data-area tag follows at 3431 + 4 + 32 × 1025.
    const std::size_t eepTag = 3435 + 32 * 1025;
    EXPECT_EQ(file[eepTag] ^ kProjectEepTagMask, 'E');
    // The data-area length is written again three bytes after its tag.
    EXPECT_EQ(GetLe16(file.data() + eepTag + 3), 1024);
}

// Text fields have fixed widths, so the 26 letters come back as the first 20. A character equal to
// the mask is stored as zero and reads as the end of the text, so everything after it is lost.
TEST(ProjectFormat, MaskedTextsAreCutAndEndAtTheMask) {
    ProjectRecord in = SampleRecord(1, 0);
    in.partName = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";  // wider than its 20-byte field
    in.productName = std::string("name") + char(kProjectTextMask) + "rest";
    ProjectRecord out;
    ASSERT_EQ(Decode(Encode(in), &out), kProjectOk);
    EXPECT_EQ(out.partName, "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(out.productName, "name");
}

// Flips the low bit of one byte in each region. The signature is checked first; every other change
// is caught by the byte sum unless Reseal makes the sum right again. The data-area tag for a 2 KB
// image sits at 3431 + 3 + 1 + 2 × 1025.
TEST(ProjectFormat, DamageIsFound) {
    const Bytes good = Encode(SampleRecord(2, 1024));
    const std::size_t mfmTag = 3431;
    const std::size_t eepTag = mfmTag + 3 + 1 + 2 * 1025;
    // This is the start of the 4-byte stored sum, and the "sum" case flips its second byte.
    const std::size_t sumAt = good.size() - 260;
    struct Case {
        const char* name;
        std::size_t at;
        bool reseal;
        int code;
    };
    const Case cases[] = {
        {"signature", 2, false, kProjectBadSignature},
        {"model name", 9, false, kProjectBadSum},
        {"part name", 25, false, kProjectBadSum},
        {"product name", 50, false, kProjectBadSum},
        {"zero field", 100, false, kProjectBadSum},
        {"pad in use", 354 + 10, false, kProjectBadSum},
        {"pad filler", 354 + 2000, false, kProjectBadSum},
        {"cfg mask", 2406, false, kProjectBadSum},
        {"cfg data", 2407 + 700, false, kProjectBadSum},
        {"main data", mfmTag + 4 + 1500, false, kProjectBadSum},
        {"main run mask", mfmTag + 4 + 1024, false, kProjectBadSum},
        {"eep data", eepTag + 6 + 3, false, kProjectBadSum},
        {"sum", sumAt + 1, false, kProjectBadSum},
        // A wrong tag leaves its section unread, so the tags behind it are read out of place
        // and the last one decides.
        {"cfg tag", 2404, true, kProjectBadEepTag},
        {"mfm tag", mfmTag + 2, true, kProjectBadEepTag},
        {"eep tag", eepTag, true, kProjectBadEepTag},
    };
    // Each case starts from an intact copy, so one case's damage never reaches the next.
    for (const Case& c : cases) {
        Bytes file = good;
        file[c.at] ^= 0x01;
        if (c.reseal) Reseal(file);
        EXPECT_EQ(Decode(file), c.code) << c.name;
    }
}

// The lengths end inside the signature, the header, the padding, the cfg and main sections, and
// near the sum and trailer. Once all six signature bytes are present, a short file must fail for
// some other reason and never be taken for a foreign one.
TEST(ProjectFormat, TruncatedAndForeignFiles) {
    const Bytes good = Encode(SampleRecord(2, 1024));
    for (std::size_t length :
         {std::size_t{0}, std::size_t{5}, std::size_t{6}, std::size_t{200}, std::size_t{354},
          std::size_t{2403}, std::size_t{2500}, std::size_t{3431}, std::size_t{4000},
          good.size() - 300, good.size() - 262, good.size() - 257}) {
        const Bytes cut(good.begin(), good.begin() + long(length));
        const int code = Decode(cut);
        EXPECT_NE(code, kProjectOk) << length;
        if (length >= 6) {
            EXPECT_NE(code, kProjectBadSignature) << length;
        }
    }

    // A file that starts like a zip archive fails on the signature.
    const std::string foreign = "PK\x03\x04 this is an archive, not a project";
    EXPECT_EQ(Decode(Bytes(foreign.begin(), foreign.end())), kProjectBadSignature);
}

// withHeader rewrites the main length, data-area length, flash start and placement byte of a valid
// 1 KB file. These edits also break the sum, so each refused case proves the limits are checked
// before the sum.
TEST(ProjectFormat, SizesBeyondTheBuffersAreRefusedBeforeReading) {
    auto withHeader = [](std::uint32_t mainBytes, std::uint16_t eep, std::uint8_t placement,
                         std::uint32_t flashStart) {
        Bytes file = Encode(SampleRecord(1, 0));
        PutLe32(file.data() + 258, mainBytes);
        PutLe16(file.data() + 262, eep);
        PutLe32(file.data() + 280, flashStart);
        file[305] = placement;
        return file;
    };
    EXPECT_EQ(Decode(withHeader(0, 0, 1, 0)), kProjectBadLimits);
    // Zero, 1000 and 0x400000 + 1024 main bytes are refused, while 1024 bytes pass in the last
    // case.
    EXPECT_EQ(Decode(withHeader(1000, 0, 1, 0)), kProjectBadLimits);
    EXPECT_EQ(Decode(withHeader(0x400000 + 1024, 0, 1, 0)), kProjectBadLimits);
    // With placement 0 the flash start decides where the image goes, and a 0x400000-byte image at
    // 0x000FFFF0 is refused. The same start with placement 1 and 1024 bytes passes.
    EXPECT_EQ(Decode(withHeader(0x400000, 0, 0, 0x000FFFF0)), kProjectBadLimits);
    // A data area of 4097 bytes is refused.
    EXPECT_EQ(Decode(withHeader(1024, 4097, 1, 0)), kProjectBadLimits);
    // Within the limits the same file reads on to its (now wrong) sum.
    EXPECT_EQ(Decode(withHeader(1024, 0, 1, 0x000FFFF0)), kProjectBadSum);

    // A data-area count that differs from the header's data area.
    ProjectRecord r = SampleRecord(1, 32);
    // The header now says 48 bytes while only 32 are written.
    r.eepSize = 48;
    EXPECT_EQ(Decode(Encode(r)), kProjectBadLimits);
    // With placement 0, 0x0001234F gives 0x12340 and 0x08000000 gives 0; with placement 1,
    // 0x0001234F gives 0.
    EXPECT_EQ(MainImagePlacement(0x08000000, 0), 0u);
    EXPECT_EQ(MainImagePlacement(0x0001234F, 0), 0x12340u);
    EXPECT_EQ(MainImagePlacement(0x0001234F, 1), 0u);
}

}  // namespace
}  // namespace vexlon
