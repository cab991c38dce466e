// Fuzz target: the project-file reader. The input is decoded as it is and, when only its sum is
// wrong, once more with the sum made right, so that the fuzzer also reaches the restoring of a
// job. Checked besides the sanitizers:
// - a decoded record encodes to a file that decodes to the same record;
// - loading the file from disk gives the verdict decoding gave;
// - a refused file leaves the job exactly as it was; an accepted one puts its main image, whole,
//   inside the image buffer;
// - no text of the file, whatever bytes it holds, starts a line of its own in the log.
// Loading is slow under AddressSanitizer (it takes a buffer as large as the largest file), so
// refused files are loaded only now and then; decoding sees every input.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_host.h"
#include "host/host.h"
#include "project/project_file.h"
#include "project/project_format.h"
#include "protocol/packet_crc.h"

namespace vexlon::fuzz {
namespace {

using Bytes = std::vector<std::uint8_t>;

bool SameRecord(const ProjectRecord& a, const ProjectRecord& b) {
    return a.formatVersion == b.formatVersion && a.modelCode == b.modelCode &&
           a.modelName == b.modelName && a.partName == b.partName &&
           a.productName == b.productName && a.countLimit == b.countLimit &&
           a.snDisplayFlags == b.snDisplayFlags && a.eepSize == b.eepSize &&
           a.flashStart == b.flashStart && a.eepStart == b.eepStart &&
           a.reservedAddress == b.reservedAddress && a.placementFlags == b.placementFlags &&
           a.accChecksum == b.accChecksum && a.crcChecksum == b.crcChecksum &&
           a.reservedChecksums == b.reservedChecksums && a.cfg == b.cfg && a.image == b.image &&
           a.eep == b.eep;
}

// The file with its sum made right, when the record says where the sum lies and the file is
// long enough to hold it; empty otherwise.
Bytes Resealed(const Bytes& file, const ProjectRecord& rec) {
    const std::size_t sumAt =
        ProjectFileSize(rec.image.size(), rec.eep.size()) - kProjectTrailerSize - 4;
    if (file.size() < sumAt + 4) return {};
    Bytes sealed = file;
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < sumAt; ++i)
        sum += sealed[i];
    PutLe32(sealed.data() + sumAt, sum);
    return sealed;
}

bool JobUntouched(const Host& h) {
    static const Bytes zeros(kImageBufferSize, 0);
    static const SelectedChip fresh;
    static const MainForm freshForm;
    return std::memcmp(h.images.image.data(), zeros.data(), zeros.size()) == 0 &&
           std::memcmp(h.images.nvm.data(), zeros.data(), h.images.nvm.size()) == 0 &&
           !h.images.imageLoaded && h.chip.partName == fresh.partName &&
           h.chip.flashSizeKB == fresh.flashSizeKB && h.chip.flashStart == fresh.flashStart &&
           h.chip.eepSize == fresh.eepSize &&
           h.form.ProductEdit.text == freshForm.ProductEdit.text && h.reservedAddress == 0;
}

void CheckFile(const Bytes& file, test::HostFixture& f, const std::string& path) {
    ProjectRecord rec;
    const int code = DecodeProject(file.data(), file.size(), rec);
    if (code == kProjectOk) {
        static test::FakeRandom random;
        const Bytes again = EncodeProject(rec, random);
        ProjectRecord back;
        Require(DecodeProject(again.data(), again.size(), back) == kProjectOk,
                "an encoded record does not decode");
        Require(SameRecord(rec, back), "a record changed on its way through a file");
    }
    // Loading reads into a buffer as large as the largest project file, a costly allocation
    // under AddressSanitizer: files that decode are all loaded, refused ones now and then.
    static std::size_t refused = 0;
    if (code != kProjectOk && refused++ % 64 != 0) return;
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()),
                  static_cast<std::streamsize>(file.size()));
        Require(out.good(), "the scratch file could not be written");
    }
    ResetFixture(f);
    Host& h = f.h();
    const int loaded = LoadProject(h, path);
    for (const std::string& line : h.log.NewestLines())
        Require(std::none_of(line.begin(), line.end(),
                             [](char c) { return static_cast<unsigned char>(c) < 0x20; }),
                "a line of the log holds a line break or another control byte");
    // A sound file whose settings cannot all be applied still loads its part and images.
    Require(loaded == code || (code == kProjectOk && loaded == kProjectSettingsLost),
            "loading and decoding disagree");
    if (code != kProjectOk) {
        Require(JobUntouched(h), "a refused project file changed the job");
        return;
    }
    const std::size_t at = MainImagePlacement(rec.flashStart, rec.placementFlags);
    Require(at + rec.image.size() <= h.images.image.size(), "the main image overruns the buffer");
    Require(std::memcmp(h.images.image.data() + at, rec.image.data(), rec.image.size()) == 0,
            "the main image is not where the file puts it");
}

}  // namespace
}  // namespace vexlon::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vexlon;
    static test::HostFixture reused;
    static test::TempDir folder;
    const std::string path = folder / "job.vxp";
    const fuzz::Bytes file(data, data + size);
    fuzz::CheckFile(file, reused, path);
    ProjectRecord rec;
    if (DecodeProject(file.data(), file.size(), rec) == kProjectBadSum) {
        const fuzz::Bytes sealed = fuzz::Resealed(file, rec);
        if (!sealed.empty()) fuzz::CheckFile(sealed, reused, path);
    }
    return 0;
}
