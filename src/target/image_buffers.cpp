/*
 * Loads object files into the host's main-flash image and NVM buffer and drives the BIN placement
 * dialog. FileOpenBtnClick fills the image and starts afresh, SpdBtnLoadMoreClick loads over what
 * is there, and both go through LoadObjectFile, which picks a loader from the extension, asks for
 * a placement for binaries, and on success sets imageLoaded and the file's address range before
 * showing the result. FormOfsAddrShow prepares the placement form, FormOfsAddrBitBtn1Click turns
 * its text into binOffset or a refusal, and PlaceBinary reads the outcome. LoadNVMDataFile1Click
 * fills only the NVM buffer, through a scratch copy.
 */
#include "target/image_buffers.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "app/host.h"
#include "core/format.h"
#include "core/number.h"
#include "target/object_file.h"

namespace vexlon {

namespace {

enum class FileKind { IntelHex, SRecord, Binary, Unknown };

// Splits at the last slash or backslash, so both path styles work; a path with neither is its own
// base name.
std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// By the extension from the last point of the file name on, in any case.
FileKind KindOf(const std::string& path) {
    // The base name is taken first, so a dot in a folder name such as dir.v2/image is not read as
    // an extension.
    const std::string name = BaseName(path);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return FileKind::Unknown;
    std::string ext = name.substr(dot);
    for (char& c : ext)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (ext == ".HEX") return FileKind::IntelHex;
    if (ext == ".BIN") return FileKind::Binary;
    // After upper-casing, .s19 and .S19 both match, as does any .S1 followed by a digit; .S28 or
    // .S37 are Unknown.
    if (ext.size() >= 4 && ext[1] == 'S' && ext[2] == '1' &&
        std::isdigit(static_cast<unsigned char>(ext[3])))
        return FileKind::SRecord;
    return FileKind::Unknown;
}

// A text-format file into a buffer whose index 0 is target address base.
LoadResult ReadRecords(FileKind kind, const std::string& path, std::uint32_t base,
                       std::uint8_t* buffer, std::size_t size) {
    // Any kind but IntelHex reaches the S-record loader; the callers pass only IntelHex or SRecord
    // here.
    return kind == FileKind::IntelHex ? DoOpenFile_HEX32_Routine(path, base, buffer, size)
                                      : DoOpenFile_SXx_Routine(path, base, buffer, size);
}

// The operator learns of a refused file twice: a box now, and a line that stays in the log.
void RefuseFile(Host& host, const std::string& path, const std::string& reason,
                const std::string& boxText = {}) {
    // The same text goes to the log whatever the box shows, so the log line always names the file.
    const std::string text = Format("File \"%s\" was not loaded: %s", path.c_str(), reason.c_str());
    host.log.AddInfoLine(text);
    host.dialogs().MessageBox(boxText.empty() ? text : boxText, BoxIcon::Error, BoxButtons::Ok);
}

void TellWarning(Host& host, const std::string& path, const LoadResult& result) {
    if (!result.warning.empty())
        host.log.AddInfoLine(Format("File \"%s\": %s", path.c_str(), result.warning.c_str()));
}

const char* kNoLoader = "no loader reads files of this type";

// Both main-image loads check this first; LoadNVMDataFile1Click does not.
bool ChipChosen(Host& host) {
    if (host.chip.chipSelected) return true;
    host.dialogs().MessageBox("请先选择芯片型号！", BoxIcon::Information, BoxButtons::Ok);
    return false;
}

std::optional<std::string> AskObjectFile(Host& host) {
    FileDialogRequest request;
    request.filter = kObjectFileFilter;
    request.filterIndex = kObjectFileFilterIndex;
    request.defaultExtension = kObjectFileDefaultExt;
    const auto answer = host.dialogs().OpenFile(request);
    if (!answer) return std::nullopt;
    return answer->path;
}

// Shows the placement dialog; true when it gave a binOffset. A refusal has been reported.
bool PlaceBinary(Host& host, const std::string& path) {
    // binOffset is set only by FormOfsAddrBitBtn1Click; any result other than Ok counts as no
    // placement.
    FormOfsAddr& form = host.formOfsAddr;
    FormOfsAddrShow(host);
    host.dialogs().ShowModal(form);
    if (form.modalResult == ModalForm::Result::Ok) return true;
    // When the refusal is the number reader's own message, the box shows it alone, while the log
    // line still names the file.
    if (form.refusal.empty())
        RefuseFile(host, path, "the placement dialog was closed without OK");
    else if (form.refusal == NotAnIntegerMessage(form.EditOfsAddr.text))
        RefuseFile(host, path, form.refusal, form.refusal);  // the number reader's own words
    else
        RefuseFile(host, path, form.refusal);
    return false;
}

}  // namespace

std::uint8_t FillValue(const Host& host) {
    // Vendor group 2 images are filled with 0x00, every other group with 0xFF; the same value
    // fills the NVM buffer.
    return host.chip.vendorGroup == 2 ? 0x00 : 0xFF;
}

void FileOpenBtnClick(Host& host) {
    if (!ChipChosen(host)) return;
    const auto path = AskObjectFile(host);
    if (!path) return;
    host.log.AddInfoLine(Format("File \"%s\" has been loaded!", path->c_str()));

    ImageStore& img = host.images;
    const std::uint8_t fill = FillValue(host);
    // Passing kImageFillSize - 1 as the last index fills the first kImageFillSize bytes; the rest
    // of the 4 MB image keeps what it held.
    InitialDataBuffer(img.image.data(), kImageFillSize - 1, fill);
    img.nvm.fill(fill);
    host.form.ProductEdit.text = BaseName(*path);
    host.form.StatusBar1[2] = *path;

    img.fileFromDialog = true;
    if (!LoadObjectFile(host, *path)) {
        // The fill has already replaced the earlier image: there is nothing worth programming.
        img.imageLoaded = false;
        host.form.HexViewer.Clear();
    }
}

void SpdBtnLoadMoreClick(Host& host) {
    if (!ChipChosen(host)) return;
    const auto path = AskObjectFile(host);
    if (!path) return;
    host.log.AddInfoLine(Format("File \"%s\" has been loaded!", path->c_str()));

    ImageStore& img = host.images;
    const bool wasFromDialog = img.fileFromDialog;
    img.fileFromDialog = true;
    // Loads over the current image without a fill, so earlier files' bytes stay wherever this one
    // does not write; on failure fileFromDialog goes back to its value before the click.
    if (!LoadObjectFile(host, *path)) img.fileFromDialog = wasFromDialog;
}

bool LoadObjectFile(Host& host, const std::string& path) {
    ImageStore& img = host.images;
    const SelectedChip& chip = host.chip;
    const FileKind kind = KindOf(path);
    if (kind == FileKind::Unknown) {
        RefuseFile(host, path, kNoLoader);
        return false;
    }
    // A binary needs a placement first; a closed dialog or a refused address ends the load with
    // the refusal already reported.
    if (kind == FileKind::Binary && !PlaceBinary(host, path)) return false;

    const LoadResult result =
        kind == FileKind::Binary
            ? DoOpenFile_BIN_Routine(path, img.image.data(), img.image.size(), img.binOffset)
            : ReadRecords(kind, path, chip.flashStart, img.image.data(), img.image.size());
    if (!result.ok) {
        RefuseFile(host, path, result.error);
        return false;
    }
    TellWarning(host, path, result);

    img.imageLoaded = true;
    if (kind == FileKind::Binary) {
        img.fileLow = chip.flashStart + img.binOffset;
        // result.high counts from the file's first byte: with flashStart 0x00000000, binOffset
        // 0x100 and a 16-byte file, high is 15, so fileLow is 0x100 and fileHigh 0x10F. Record
        // files give target addresses directly.
        img.fileHigh = img.fileLow + result.high;
    } else {
        img.fileLow = result.low;
        img.fileHigh = result.high;
    }
    ReportImage(host, chip.flashStart, chip.flashEnd);
    ShowImage(host, chip.flashStart, chip.flashEnd);
    // The data area is shown only for a part that has one.
    if (chip.eepSize != 0) ShowNvm(host);
    return true;
}

void FormOfsAddrShow(Host& host) {
    FormOfsAddr& form = host.formOfsAddr;
    // The edit opens on the flash start as eight hex digits; refusal and result are cleared so an
    // answer from an earlier opening is not read again.
    form.EditOfsAddr.text = Hex8(host.chip.flashStart);
    form.refusal.clear();
    form.modalResult = ModalForm::Result::None;
}

void FormOfsAddrBitBtn1Click(Host& host) {
    FormOfsAddr& form = host.formOfsAddr;
    const NumberResult number = ReadInteger(form.EditOfsAddr.text);
    form.refusal.clear();
    if (!number) {
        form.refusal = number.error;
    } else {
        // The address is rounded down to a multiple of 16: 0x08001237 becomes 0x08001230. It must
        // then lie in the 4 MB image from flashStart; with flashStart 0x08000000 that is up to
        // 0x083FFFFF.
        const std::int64_t address = *number.value & ~std::int64_t{0xF};
        const std::int64_t start = host.chip.flashStart;
        if (address < start || address - start >= static_cast<std::int64_t>(kImageBufferSize))
            form.refusal =
                Format("the placement address %s lies outside the image (0x%08x to 0x%08x)",
                       form.EditOfsAddr.text.c_str(), host.chip.flashStart,
                       static_cast<unsigned>(host.chip.flashStart + kImageBufferSize - 1));
        else
            host.images.binOffset = static_cast<std::uint32_t>(address - start);
    }
    // Cancel carries the refusal back to PlaceBinary, which reports it.
    form.modalResult = form.refusal.empty() ? ModalForm::Result::Ok : ModalForm::Result::Cancel;
}

void LoadNVMDataFile1Click(Host& host) {
    const auto path = AskObjectFile(host);
    if (!path) return;
    const FileKind kind = KindOf(*path);
    if (kind == FileKind::Unknown) {
        RefuseFile(host, *path, kNoLoader);
        return;
    }
    // Read aside: a cancelled or refused file must not leave an erased data area behind, which
    // the next download would program into every chip.
    std::vector<std::uint8_t> data(kNvmBufferSize, 0xFF);
    const LoadResult result =
        kind == FileKind::Binary
            ? DoOpenFile_BIN_Routine(*path, data.data(), data.size())
            : ReadRecords(kind, *path, host.chip.flashStart, data.data(), data.size());
    if (!result.ok) {
        RefuseFile(host, *path, result.error);
        return;
    }
    // The whole scratch buffer is copied, so NVM bytes the file does not cover become 0xFF rather
    // than keeping older data.
    std::copy(data.begin(), data.end(), host.images.nvm.begin());
    TellWarning(host, *path, result);
    ShowNvm(host);
}

}  // namespace vexlon
