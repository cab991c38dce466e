#include "project/project_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "channel/requests.h"
#include "core/atomic_file.h"
#include "core/file_path.h"
#include "core/format.h"
#include "host/host.h"
#include "job/chip_selection.h"
#include "job/image_buffers.h"
#include "job/settings_snapshot.h"
#include "project/project_format.h"
#include "project/project_settings.h"
#include "protocol/protocol.h"
#include "target/chip_catalogue.h"

namespace vexlon {

namespace {

constexpr std::uint8_t kSnDecimalBit = 0x01;
constexpr std::uint8_t kSnBigEndianBit = 0x04;

std::string SystemError() {
    return errno ? std::strerror(errno) : "unknown error";
}

// A verdict goes to the information log and, unless the project came from the command line,
// into a box as well.
void Tell(Host& host, const std::string& text, BoxIcon icon) {
    host.log.AddInfoLine(text);
    if (!host.startedWithProject) host.dialogs().MessageBox(text, icon, BoxButtons::Ok);
}

bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& why) {
    return SaveFileAtomically(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), &why);
}

// Reads no more than a project file can hold; what lies beyond is never part of one.
bool ReadBytes(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& why) {
    errno = 0;
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    if (!in) {
        why = SystemError();
        return false;
    }
    bytes.resize(MaxProjectFileSize());
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (in.bad()) {
        why = SystemError();
        return false;
    }
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return true;
}

ProjectRecord RecordOfJob(Host& host, std::uint8_t modelCode) {
    const SelectedChip& chip = host.chip;
    ProjectRecord rec;
    rec.modelCode = modelCode;
    rec.modelName = ModelNameFor(modelCode);
    rec.partName = chip.partName;
    rec.productName = host.form.ProductEdit.text;
    rec.countLimit = host.settings.countLimit;
    rec.snDisplayFlags = host.sn.snDisplayFlags;
    rec.eepSize = chip.eepSize;
    rec.flashStart = chip.flashStart;
    rec.eepStart = chip.eepStart;
    rec.reservedAddress = host.reservedAddress;
    rec.accChecksum = host.images.accChecksum;
    rec.crcChecksum = host.images.crcChecksum;
    std::copy(host.reservedChecksums.begin(), host.reservedChecksums.end(),
              rec.reservedChecksums.begin());
    BuildConfigurationBlock(host, rec.cfg.data());
    SaveJobControls(host.form, rec.cfg.data() + kConfigBlockSize);
    const auto& image = host.images.image;
    rec.image.assign(image.begin(), image.begin() + std::size_t{chip.flashSizeKB} * 1024);
    // The data area's one home is the NVM buffer.
    const auto& nvm = host.images.nvm;
    rec.eep.assign(nvm.begin(), nvm.begin() + chip.eepSize);
    return rec;
}

// The part of the project: its name, and the family of the catalogue when the name is known.
void RestorePart(Host& host, const std::string& name) {
    SelectedChip& chip = host.chip;
    chip.chipSelected = true;
    chip.partName = name;
    const auto entry = FindPart(name);
    if (entry) {
        chip.vendorGroup = entry->vendorGroup;
        chip.familyCode = entry->familyCode;
        chip.chipIndex = entry->chipIndex;
    } else {
        host.log.AddInfoLine(
            Format("Part \"%s\" is unknown to this program; the current part family is kept.",
                   name.c_str()));
    }
    const bool shown = host.form.MCUNameEdit.text == name;
    SetPartNameText(host, name);  // a new name runs the family set-up
    if (entry && shown) ApplyFamilySetup(host);
    host.form.lbFlashSize.caption = Format("%dK", chip.flashSizeKB);
    host.form.lbEEPSize.caption =
        chip.eepSize != 0 ? Format("%dByte", chip.eepSize) : std::string("NILL");
}

void RestoreSettings(Host& host, const ProjectRecord& rec) {
    MainForm& f = host.form;
    f.ChkBoxSNDP.checked = (rec.snDisplayFlags & kSnDecimalBit) != 0;
    f.SNOrderChk.checked = (rec.snDisplayFlags & kSnBigEndianBit) != 0;
    RestoreProjectSettings(host, rec.cfg.data(), rec.snDisplayFlags);
}

// The settings of a sound file that cannot be applied, named; empty when all of them can.
std::vector<UnrestoredSetting> UnrestorableSettings(const Host& host, const ProjectRecord& rec) {
    return CheckProjectSettings(rec.cfg.data(), rec.snDisplayFlags, host.form);
}

void RestoreJob(Host& host, const ProjectRecord& rec) {
    SelectedChip& chip = host.chip;
    ImageStore& images = host.images;
    chip.flashSizeKB = static_cast<std::uint16_t>(rec.image.size() / 1024);
    chip.eepSize = rec.eepSize;
    chip.flashStart = rec.flashStart;
    chip.eepStart = rec.eepStart;
    host.reservedAddress = rec.reservedAddress;
    images.accChecksum = static_cast<std::uint16_t>(rec.accChecksum);
    images.crcChecksum = static_cast<std::uint16_t>(rec.crcChecksum);
    for (std::size_t i = 0; i < 4; ++i)
        host.reservedChecksums[i] = static_cast<std::uint16_t>(rec.reservedChecksums[i]);
    host.sn.snDisplayFlags = rec.snDisplayFlags;
    const std::size_t at = MainImagePlacement(rec.flashStart, rec.placementFlags);
    std::copy(rec.image.begin(), rec.image.end(), images.image.begin() + at);
    std::copy(rec.eep.begin(), rec.eep.end(), images.nvm.begin());
    images.fileLow = chip.flashStart;
    images.fileHigh = chip.flashEnd;
    images.fileFromDialog = false;

    RestorePart(host, rec.partName);
    host.form.ProductEdit.text = rec.productName;
    host.form.StatusBar1[2] = rec.productName;
    images.imageLoaded = true;
    ReportImage(host, chip.flashStart, chip.flashEnd);
    ShowImage(host, chip.flashStart, chip.flashEnd);
    ShowNvm(host);  // also hides the data-area page of a part without one
    RestoreSettings(host, rec);
    host.form.ViewPageCtrl = Page::ChipSetting;
}

std::string NotRestoredText(const std::vector<UnrestoredSetting>& missing) {
    std::string text = kProjectSettingsNotRestored;
    for (std::size_t i = 0; i < missing.size(); ++i)
        text += (i ? "; " : " ") + missing[i].text;
    return text;
}

std::string Verdict(int code) {
    if (code == kProjectOk) return kProjectOpenSuccess;
    if (code == kProjectBadSignature) return kProjectNotValid;
    return kProjectCorrupted;
}

}  // namespace

std::string ModelNameFor(std::uint8_t /*modelCode*/) {
    // Other programmer models have names of their own; this program only knows the default.
    return "Vexlon200XXX";
}

namespace {

// The part and image gates of saving; the box of the first that closes is shown.
std::optional<ProjectSave> SaveGates(Host& host) {
    Dialogs& d = host.dialogs();
    if (!host.chip.chipSelected) {
        d.MessageBox("未选择芯片型号！", BoxIcon::Information, BoxButtons::Ok);
        return ProjectSave::NoPart;
    }
    if (!host.images.imageLoaded) {
        d.MessageBox("未加载目标文件！", BoxIcon::Information, BoxButtons::Ok);
        return ProjectSave::NoImage;
    }
    return std::nullopt;
}

ProjectSave SaveAfterGates(Host& host, const std::string& path) {
    const MainForm& f = host.form;
    host.sn.snDisplayFlags = static_cast<std::uint8_t>(
        (f.ChkBoxSNDP.checked ? kSnDecimalBit : 0) | (f.SNOrderChk.checked ? kSnBigEndianBit : 0));
    if (!TakeSnapshot(host)) return ProjectSave::Settings;
    return SaveProject(host, path, host.chip.modelCode) ? ProjectSave::Saved
                                                        : ProjectSave::NotWritten;
}

}  // namespace

void SavetoProjectFile1Click(Host& host) {
    if (SaveGates(host)) return;
    const auto chosen =
        host.dialogs().SaveFile({kProjectSaveTitle, kProjectSaveFilter, 1, kProjectDefaultExt});
    if (chosen) SaveAfterGates(host, chosen->path);
}

ProjectSave SaveProjectAs(Host& host, const std::string& path) {
    if (const std::optional<ProjectSave> refused = SaveGates(host)) return *refused;
    return SaveAfterGates(host, path);
}

void SpdBtnLdPrjClick(Host& host) {
    if (LoadRefusedWhileBusy(host)) return;
    const auto chosen =
        host.dialogs().OpenFile({kProjectOpenTitle, kProjectOpenFilter, 1, kProjectDefaultExt});
    if (chosen) LoadProject(host, chosen->path);
}

bool SaveProject(Host& host, const std::string& path, std::uint8_t modelCode) {
    const SelectedChip& chip = host.chip;
    if (std::size_t{chip.flashSizeKB} * 1024 > host.images.image.size() ||
        chip.eepSize > host.images.nvm.size()) {
        host.dialogs().MessageBox("The part's sizes do not fit the memory images.", BoxIcon::Error,
                                  BoxButtons::Ok);
        return false;
    }
    const std::vector<std::uint8_t> bytes =
        EncodeProject(RecordOfJob(host, modelCode), host.random());
    std::string why;
    if (!WriteBytes(path, bytes, why)) {
        const std::string text = Format("Cannot write \"%s\": %s", path.c_str(), why.c_str());
        host.log.AddInfoLine(text);
        host.dialogs().MessageBox(text, BoxIcon::Error, BoxButtons::Ok);
        return false;
    }
    const std::string text = "Created Project File : " + path;
    host.dialogs().MessageBox(text, BoxIcon::Information, BoxButtons::Ok);
    host.log.AddInfoLine(text);
    return true;
}

ProjectLoad LoadProjectNamingSettings(Host& host, const std::string& path) {
    if (LoadRefusedWhileBusy(host)) return {kProjectRefusedBusy, {}};
    host.log.AddInfoLine(Format("Load Tolvar Project file of \"%s\" at ", path.c_str()) +
                         host.clock().ShortDate());
    std::vector<std::uint8_t> bytes;
    std::string why;
    if (!ReadBytes(path, bytes, why)) {
        Tell(host, Format("Cannot read project file \"%s\": %s", path.c_str(), why.c_str()),
             BoxIcon::Error);
        return {kProjectUnreadable, {}};
    }
    // Everything is read and checked before anything of the current job changes.
    ProjectRecord rec;
    const int code = DecodeProject(bytes.data(), bytes.size(), rec);
    if (code != kProjectOk) {
        Tell(host, Verdict(code), BoxIcon::Error);
        return {code, {}};
    }
    // A job whose settings do not all come back would program other chips than the saved one:
    // it is not a success, and what is missing is named. The part and the images are restored
    // all the same, so that the operator can set the named settings and save the job again.
    std::vector<UnrestoredSetting> missing = UnrestorableSettings(host, rec);
    if (missing.empty())
        Tell(host, Verdict(code), BoxIcon::Information);
    else
        Tell(host, NotRestoredText(missing), BoxIcon::Warning);
    RestoreJob(host, rec);
    host.records.projectFile = std::filesystem::path(path).filename().string();
    return {missing.empty() ? kProjectOk : kProjectSettingsLost, std::move(missing)};
}

int LoadProject(Host& host, const std::string& path) {
    return LoadProjectNamingSettings(host, path).code;
}

}  // namespace vexlon
