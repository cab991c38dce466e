/*
 * Turns a ProjectRecord into the project file's bytes and back. EncodeProject writes the header, a
 * random pad, then the CFG, MFM and EEP sections, each behind a three-byte tag XORed with its own
 * mask. It then appends a 32-bit sum of every earlier byte and a random trailer; Writer keeps that
 * sum as bytes go out. DecodeProject walks the same order through a Reader that sums what it
 * takes, so at the sum field it holds the same total the writer stored. Section bytes are XORed
 * with the pad byte at the same offset and with a section mask, so the pad must be read before any
 * section.
 */
#include "project/project_format.h"

#include <algorithm>
#include <cstring>

#include "core/random.h"
#include "project/project_masks.h"
#include "protocol/packet_crc.h"
#include "target/image_store.h"

namespace vexlon {

namespace {

// Compared byte for byte at the start of a file; only kSignatureSize bytes are written, never the
// literal's terminating NUL.
constexpr char kSignature[] = "Tolvar";
constexpr std::size_t kSignatureSize = 6;

// Header offsets.
constexpr std::size_t kVersionAt = 6;
// The texts that follow take their widths from the header constants, so the part name starts at 8
// + 16 = 24 and the product name at 24 + 20 = 44.
constexpr std::size_t kModelCodeAt = 7;
constexpr std::size_t kModelNameAt = 8;
constexpr std::size_t kPartNameAt = 24;
constexpr std::size_t kProductNameAt = 44;
constexpr std::size_t kCountLimitAt = 156;
constexpr std::size_t kSnDisplayAt = 256;
// Four little-endian bytes, 258 to 261, so the two-byte data-area size can start at 262.
constexpr std::size_t kMainSizeAt = 258;
constexpr std::size_t kEepSizeAt = 262;
constexpr std::size_t kFlashStartAt = 280;
constexpr std::size_t kEepStartAt = 284;
constexpr std::size_t kReservedAddressAt = 288;
constexpr std::size_t kPlacementAt = 305;
constexpr std::size_t kAccAt = 306;
constexpr std::size_t kCrcAt = 310;
// Four 32-bit words, 314 to 329, inside the 354-byte header; bytes no field covers stay zero
// because PutHeader writes into a zero-filled array.
constexpr std::size_t kReservedChecksumsAt = 314;

// Only the first three bytes of text are written or compared; the fourth holds the literal's NUL.
struct Tag {
    char text[4];
    std::uint8_t mask;
};
constexpr Tag kCfgTag{"CFG", kProjectCfgTagMask};
constexpr Tag kMfmTag{"MFM", kProjectMfmTagMask};
constexpr Tag kEepTag{"EEP", kProjectEepTagMask};

// One leading mask byte, the data, and one more mask byte after each full run. Example: 2048 bytes
// give 1 + 2048 + 2 = 2051, 1500 bytes give 1 + 1500 + 1 = 1502, and 0 gives nothing, as for an
// empty data area.
std::size_t RunSectionSize(std::size_t count) {
    return count == 0 ? 0 : 1 + count + count / kProjectRun;
}

// Appends bytes and keeps the running sum of everything written before the sum field.
class Writer {
  public:
    // reserve only sets capacity; bytes_ starts empty.
    explicit Writer(std::size_t reserve) { bytes_.reserve(reserve); }
    void Put(const std::uint8_t* data, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            bytes_.push_back(data[i]);
            // The sum wraps modulo 2^32.
            sum_ += data[i];
        }
    }
    void Put(std::uint8_t b) { Put(&b, 1); }
    std::uint32_t Sum() const { return sum_; }
    // Mutable access lets EncodeProject append the sum field and trailer without adding them to
    // the sum.
    std::vector<std::uint8_t>& Bytes() { return bytes_; }

  private:
    std::vector<std::uint8_t> bytes_;
    std::uint32_t sum_ = 0;
};

// Takes bytes in order and sums them. Once a read runs past the end, every later read fails
// too, so a short file fails at its next tag or at its sum.
class Reader {
  public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool Take(std::uint8_t* out, std::size_t count) {
        // Written as size_ - pos_ so the test cannot overflow, since pos_ never passes size_. A
        // failed take leaves out untouched and adds nothing to the sum.
        if (size_ - pos_ < count) {
            pos_ = size_;
            return false;
        }
        for (std::size_t i = 0; i < count; ++i) {
            out[i] = data_[pos_ + i];
            sum_ += out[i];
        }
        pos_ += count;
        return true;
    }
    bool Take(std::uint8_t& out) { return Take(&out, 1); }
    std::uint32_t Sum() const { return sum_; }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    std::uint32_t sum_ = 0;
};

std::uint8_t RandomByte(Random& random) {
    return static_cast<std::uint8_t>(random.Below(256));
}

// Writes at most width bytes and stops at a byte that would mask to zero or to the mask. Bytes it
// does not reach keep their value, which is zero in PutHeader's header. A longer text is cut to
// width.
void PutMaskedText(std::uint8_t* field, std::size_t width, const std::string& text) {
    for (std::size_t i = 0; i < width && i < text.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(text[i]);
        if (b == 0 || b == kProjectTextMask) break;  // would read back as the end of the text
        field[i] = static_cast<std::uint8_t>(b ^ kProjectTextMask);
    }
}

// A text ends at the padding, and at a byte that unmasks to zero: no writer puts one there, and
// a NUL inside a part or product name would end it for some of its readers and not for others.
std::string GetMaskedText(const std::uint8_t* field, std::size_t width) {
    std::string text;
    // Also stops at width, so a text filling the whole field reads back with no terminator.
    for (std::size_t i = 0; i < width && field[i] != 0 && field[i] != kProjectTextMask; ++i)
        text.push_back(static_cast<char>(field[i] ^ kProjectTextMask));
    return text;
}

void PutTag(Writer& w, const Tag& tag) {
    // Tag bytes go through the Writer, so they count in the file's sum.
    for (int i = 0; i < 3; ++i)
        w.Put(static_cast<std::uint8_t>(tag.text[i] ^ tag.mask));
}

// False both when fewer than three bytes remain and when any letter differs. The bytes are
// consumed either way, so decoding goes on after the tag.
bool TakeTag(Reader& r, const Tag& tag) {
    std::uint8_t got[3];
    if (!r.Take(got, 3)) return false;
    for (int i = 0; i < 3; ++i) {
        if ((got[i] ^ tag.mask) != static_cast<std::uint8_t>(tag.text[i])) return false;
    }
    return true;
}

// Runs of 1024 bytes under the pad and a section mask; a fresh mask follows every full run.
void PutRuns(Writer& w, Random& random, const std::uint8_t* pad, const std::uint8_t* data,
             std::size_t count) {
    // The first mask is written even when count is 0.
    std::uint8_t mask = RandomByte(random);
    w.Put(mask);
    for (std::size_t at = 0; at < count; at += kProjectRun) {
        const std::size_t length = std::min(kProjectRun, count - at);
        for (std::size_t k = 0; k < length; ++k)
            w.Put(static_cast<std::uint8_t>(data[at + k] ^ pad[k] ^ mask));
        // A mask also follows a full last run, so a 2048-byte image ends with a mask no data uses.
        if (length == kProjectRun) {
            mask = RandomByte(random);
            w.Put(mask);
        }
    }
}

// Mirrors PutRuns: it reads masks at the same points and XORs with the same pad byte and mask,
// which restores each byte. out must hold count bytes; after a short read the remaining runs keep
// what out held.
bool TakeRuns(Reader& r, const std::uint8_t* pad, std::uint8_t* out, std::size_t count) {
    std::uint8_t mask = 0;
    if (!r.Take(mask)) return false;
    for (std::size_t at = 0; at < count; at += kProjectRun) {
        const std::size_t length = std::min(kProjectRun, count - at);
        if (!r.Take(out + at, length)) return false;
        for (std::size_t k = 0; k < length; ++k)
            out[at + k] = static_cast<std::uint8_t>(out[at + k] ^ pad[k] ^ mask);
        // The mask after a full last run is read too; without it the sum field would be taken one
        // byte early.
        if (length == kProjectRun && !r.Take(mask)) return false;
    }
    return true;
}

// h must point at kProjectHeaderSize zeroed bytes. The main size comes from image.size(), not from
// a field of the record.
void PutHeader(std::uint8_t* h, const ProjectRecord& rec) {
    std::memcpy(h, kSignature, kSignatureSize);
    h[kVersionAt] = rec.formatVersion;
    h[kModelCodeAt] = rec.modelCode;
    PutMaskedText(h + kModelNameAt, kProjectModelNameWidth, rec.modelName);
    PutMaskedText(h + kPartNameAt, kProjectPartNameWidth, rec.partName);
    PutMaskedText(h + kProductNameAt, kProjectProductNameWidth, rec.productName);
    PutLe32(h + kCountLimitAt, rec.countLimit);
    h[kSnDisplayAt] = rec.snDisplayFlags;
    PutLe32(h + kMainSizeAt, static_cast<std::uint32_t>(rec.image.size()));
    PutLe16(h + kEepSizeAt, rec.eepSize);
    PutLe32(h + kFlashStartAt, rec.flashStart);
    PutLe32(h + kEepStartAt, rec.eepStart);
    PutLe32(h + kReservedAddressAt, rec.reservedAddress);
    h[kPlacementAt] = rec.placementFlags;
    PutLe32(h + kAccAt, rec.accChecksum);
    PutLe32(h + kCrcAt, rec.crcChecksum);
    for (std::size_t i = 0; i < 4; ++i)
        PutLe32(h + kReservedChecksumsAt + 4 * i, rec.reservedChecksums[i]);
}

// The header's values; returns the main image size.
std::uint32_t GetHeader(const std::uint8_t* h, ProjectRecord& rec) {
    rec.formatVersion = h[kVersionAt];
    rec.modelCode = h[kModelCodeAt];
    rec.modelName = GetMaskedText(h + kModelNameAt, kProjectModelNameWidth);
    rec.partName = GetMaskedText(h + kPartNameAt, kProjectPartNameWidth);
    rec.productName = GetMaskedText(h + kProductNameAt, kProjectProductNameWidth);
    rec.countLimit = GetLe32(h + kCountLimitAt);
    rec.snDisplayFlags = h[kSnDisplayAt];
    rec.eepSize = GetLe16(h + kEepSizeAt);
    rec.flashStart = GetLe32(h + kFlashStartAt);
    rec.eepStart = GetLe32(h + kEepStartAt);
    rec.reservedAddress = GetLe32(h + kReservedAddressAt);
    rec.placementFlags = h[kPlacementAt];
    rec.accChecksum = GetLe32(h + kAccAt);
    rec.crcChecksum = GetLe32(h + kCrcAt);
    for (std::size_t i = 0; i < 4; ++i)
        rec.reservedChecksums[i] = GetLe32(h + kReservedChecksumsAt + 4 * i);
    // The main size goes back to the caller instead of into the record; DecodeProject checks it
    // and sizes image from it.
    return GetLe32(h + kMainSizeAt);
}

// The image must be non-empty, a whole number of 1024-byte runs, and fit in the image buffer after
// its placement offset.
bool MainSizeFits(std::uint32_t mainBytes, const ProjectRecord& rec) {
    const std::size_t at = MainImagePlacement(rec.flashStart, rec.placementFlags);
    return mainBytes > 0 && mainBytes % kProjectRun == 0 && mainBytes <= kImageBufferSize - at;
}

}  // namespace

std::size_t ProjectFileSize(std::size_t mainBytes, std::size_t eepBytes) {
    // Sums, in file order: header, pad, CFG tag, CFG mask, configuration, MFM tag, main runs, EEP
    // tag, two-byte count, data-area runs, sum field and trailer.
    return kProjectHeaderSize + kProjectPadSize + 3 + 1 + kProjectCfgSize + 3 +
           RunSectionSize(mainBytes) + 3 + 2 + RunSectionSize(eepBytes) + 4 + kProjectTrailerSize;
}

std::size_t MaxProjectFileSize() {
    return ProjectFileSize(kImageBufferSize, kNvmBufferSize);
}

// Bit 0 of the flags places the image at 0. Otherwise flashStart is taken within a 1 MiB window
// and rounded down to 16 bytes: 0x08012345 gives 0x12345, then 0x12340.
std::size_t MainImagePlacement(std::uint32_t flashStart, std::uint8_t placementFlags) {
    if (placementFlags & 0x01) return 0;
    return (flashStart % 0x100000) & ~std::uint32_t{0xF};
}

std::vector<std::uint8_t> EncodeProject(const ProjectRecord& rec, Random& random) {
    Writer w(ProjectFileSize(rec.image.size(), rec.eep.size()));
    // One pad serves the configuration and every run. It is written right after the header so a
    // decoder has it before any section.
    std::array<std::uint8_t, kProjectPadSize> pad{};
    for (auto& b : pad)
        b = RandomByte(random);

    std::array<std::uint8_t, kProjectHeaderSize> header{};
    PutHeader(header.data(), rec);
    w.Put(header.data(), header.size());
    w.Put(pad.data(), pad.size());

    PutTag(w, kCfgTag);
    const std::uint8_t cfgMask = RandomByte(random);
    w.Put(cfgMask);
    for (std::size_t i = 0; i < kProjectCfgSize; ++i)
        w.Put(static_cast<std::uint8_t>(rec.cfg[i] ^ pad[i] ^ cfgMask));

    PutTag(w, kMfmTag);
    PutRuns(w, random, pad.data(), rec.image.data(), rec.image.size());

    PutTag(w, kEepTag);
    std::uint8_t count[2];
    // The count comes from eep.size(), while the header's data-area size comes from rec.eepSize;
    // DecodeProject refuses a file where the two differ.
    PutLe16(count, static_cast<std::uint32_t>(rec.eep.size()));
    w.Put(count, 2);
    // An empty data area writes no runs at all, not even a mask, matching RunSectionSize(0).
    if (!rec.eep.empty()) PutRuns(w, random, pad.data(), rec.eep.data(), rec.eep.size());

    std::vector<std::uint8_t>& out = w.Bytes();
    // Taken before the sum field and trailer are appended, so neither is summed.
    const std::uint32_t sum = w.Sum();
    out.resize(out.size() + 4);
    PutLe32(out.data() + out.size() - 4, sum);
    // The trailer follows the sum field, and DecodeProject never reads it.
    for (std::size_t i = 0; i < kProjectTrailerSize; ++i)
        out.push_back(RandomByte(random));
    return std::move(out);
}

int DecodeProject(const std::uint8_t* data, std::size_t size, ProjectRecord& rec) {
    Reader r(data, size);
    std::array<std::uint8_t, kProjectHeaderSize> header{};
    // The signature is checked first and alone, so a file of another kind is reported before any
    // size.
    if (!r.Take(header.data(), kSignatureSize) ||
        std::memcmp(header.data(), kSignature, kSignatureSize) != 0)
        return kProjectBadSignature;
    // Each later failing tag overwrites result, so when several fail, the last one's code is
    // returned.
    int result = kProjectOk;
    std::uint32_t mainBytes = 0;
    // A file shorter than the header leaves mainBytes 0 and the record unfilled. Every later tag
    // then fails, and the EEP tag code is returned.
    if (r.Take(header.data() + kSignatureSize, kProjectHeaderSize - kSignatureSize)) {
        mainBytes = GetHeader(header.data(), rec);
        // Limit failures return at once, before any section is read or the image is allocated.
        if (!MainSizeFits(mainBytes, rec) || rec.eepSize > kNvmBufferSize) return kProjectBadLimits;
    }
    std::array<std::uint8_t, kProjectPadSize> pad{};
    r.Take(pad.data(), pad.size());

    std::uint8_t mask = 0;
    if (TakeTag(r, kCfgTag)) {
        // A short section shows at the next tag or at the sum.
        r.Take(mask);
        r.Take(rec.cfg.data(), kProjectCfgSize);
        for (std::size_t i = 0; i < kProjectCfgSize; ++i)
            rec.cfg[i] = static_cast<std::uint8_t>(rec.cfg[i] ^ pad[i] ^ mask);
    } else {
        result = kProjectBadCfgTag;
    }

    if (TakeTag(r, kMfmTag)) {
        // Sized from the header, so image.size() matches the header's main size even when the runs
        // end short.
        rec.image.assign(mainBytes, 0);
        TakeRuns(r, pad.data(), rec.image.data(), rec.image.size());
    } else {
        result = kProjectBadMfmTag;
    }

    std::uint8_t count[2];
    // The count is read only after the tag matches; a missing count is reported as a bad EEP tag.
    if (TakeTag(r, kEepTag) && r.Take(count, 2)) {
        const std::uint16_t m = GetLe16(count);
        // The data-area bytes must be exactly the header's data area.
        if (m != rec.eepSize || m > kNvmBufferSize) return kProjectBadLimits;
        rec.eep.assign(m, 0);
        if (m > 0) TakeRuns(r, pad.data(), rec.eep.data(), m);
    } else {
        result = kProjectBadEepTag;
    }

    // Sum of every byte taken so far; when the sections are whole, this is every byte before the
    // sum field.
    const std::uint32_t expected = r.Sum();
    std::uint8_t stored[4];
    const bool sumRead = r.Take(stored, 4);
    // The sum is judged only when every tag matched, so a tag failure hides a sum mismatch. Bytes
    // after the sum field are never looked at.
    if (result == kProjectOk && !(sumRead && GetLe32(stored) == expected)) result = kProjectBadSum;
    return result;
}

}  // namespace vexlon
