/*
 * Loads object files into the host's image buffer and data files into its NVM buffer, and runs the
 * placement form for binary files. Every entry first passes the busy-channel check and, for object
 * files, the chosen-part check, then asks for or takes a path. LoadObjectFile sets the image
 * store's refusal to unreadable before anything else and clears it only on success, so each early
 * return leaves a reason. It classifies the file by extension, places a binary file, measures a
 * load window and reads. Data files are read into a side vector and copied into the NVM buffer
 * only after a successful read.
 */
#include "job/image_buffers.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "core/format.h"
#include "core/number.h"
#include "host/host.h"
#include "job/image_fit.h"
#include "target/object_file.h"

namespace vexlon {

namespace {

using FileKind = ObjectFileKind;

// Splits at the last slash or backslash, so both path styles yield the bare name.
std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A file into a buffer whose index 0 is target address base, only what lies in the window;
// a binary file from index atIndex.
LoadResult ReadInto(FileKind kind, const std::string& path, std::uint32_t base,
                    std::uint8_t* buffer, std::size_t size, std::size_t atIndex,
                    const LoadWindow& window) {
    // Only a binary file uses atIndex. Intel HEX and S-record files take their addresses from
    // their records, mapped against base.
    if (kind == FileKind::Binary)
        return DoOpenFile_BIN_Routine(path, base, buffer, size, atIndex, window);
    return kind == FileKind::IntelHex ? DoOpenFile_HEX32_Routine(path, base, buffer, size, &window)
                                      : DoOpenFile_SXx_Routine(path, base, buffer, size, &window);
}

// The operator learns of a refused file twice: a box now, and a line that stays in the log. An
// operator who has just answered No to the file's question needs no second box.
void RefuseFile(Host& host, const std::string& path, const std::string& reason,
                const std::string& boxText = {}, bool box = true) {
    // The log line is written in every case. A false box suppresses only the message box, and a
    // non-empty boxText replaces the log wording inside it.
    const std::string text = Format("File \"%s\" was not loaded: %s", path.c_str(), reason.c_str());
    host.log.AddInfoLine(text);
    if (box)
        host.dialogs().MessageBox(boxText.empty() ? text : boxText, BoxIcon::Error, BoxButtons::Ok);
}

// A binary file has no end record, so the window check gets an empty string for it.
std::string EndRecordOf(FileKind kind) {
    if (kind == FileKind::IntelHex) return kHexEndRecord;
    if (kind == FileKind::SRecord) return kSrecEndRecord;
    return {};
}

void TellWarning(Host& host, const std::string& path, const LoadResult& result) {
    if (!result.warning.empty())
        host.log.AddInfoLine(Format("File \"%s\": %s", path.c_str(), result.warning.c_str()));
}

const char* kNoLoader = "no loader reads files of this type";

bool ChipChosen(Host& host) {
    if (host.chip.chipSelected) return true;
    host.dialogs().MessageBox("请先选择芯片型号！", BoxIcon::Information, BoxButtons::Ok);
    return false;
}

// Returns null when the operator cancels the open dialog, and the chosen path otherwise.
std::optional<std::string> AskObjectFile(Host& host) {
    FileDialogRequest request;
    request.filter = kObjectFileFilter;
    request.filterIndex = kObjectFileFilterIndex;
    request.defaultExtension = kObjectFileDefaultExt;
    const auto answer = host.dialogs().OpenFile(request);
    if (!answer) return std::nullopt;
    return answer->path;
}

// The placement of a binary file: from the dialog, or from a typed address (empty: the part's
// flash start, where the dialog opens) as the dialog's OK takes it. True when it gave a
// binOffset; a refusal has been reported.
bool PlaceBinary(Host& host, const std::string& path, const std::string* typed) {
    FormOfsAddr& form = host.formOfsAddr;
    // Resetting the form first puts flashStart in the field and clears any refusal and modal
    // result left from an earlier placement, so only this run's answer counts.
    FormOfsAddrShow(host);
    if (!typed) {
        host.dialogs().ShowModal(form);
    } else {
        // A typed address runs the OK handler directly; an empty one keeps the flashStart text
        // just written.
        if (!typed->empty()) form.EditOfsAddr.text = *typed;
        FormOfsAddrBitBtn1Click(host);
    }
    if (form.modalResult == ModalForm::Result::Ok) return true;
    // An empty refusal means the dialog closed without OK. A refusal equal to the number reader's
    // message is shown in the box on its own; other refusals show the full log wording.
    if (form.refusal.empty())
        RefuseFile(host, path, "the placement dialog was closed without OK");
    else if (form.refusal == NotAnIntegerMessage(form.EditOfsAddr.text))
        RefuseFile(host, path, form.refusal, form.refusal);  // the number reader's own words
    else
        RefuseFile(host, path, form.refusal);
    return false;
}

}  // namespace

ObjectFileKind ObjectFileKindOf(const std::string& path) {
    const std::string name = BaseName(path);
    // Searching the base name means a dot in a directory name never counts. A name with no dot is
    // Unknown.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return ObjectFileKind::Unknown;
    std::string ext = name.substr(dot);
    for (char& c : ext)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (ext == ".HEX") return ObjectFileKind::IntelHex;
    if (ext == ".BIN") return ObjectFileKind::Binary;
    // Examples: ".S19" and ".S17" pass; ".S28" fails at the '1' test, and ".S1" is too short at
    // three characters.
    if (ext.size() >= 4 && ext[1] == 'S' && ext[2] == '1' &&
        std::isdigit(static_cast<unsigned char>(ext[3])))
        return ObjectFileKind::SRecord;
    return ObjectFileKind::Unknown;
}

std::uint8_t FillValue(const Host& host) {
    // Group 2 is the FG row of the family set-ups.
    return host.chip.vendorGroup == 2 ? 0x00 : 0xFF;
}

bool LoadRefusedWhileBusy(Host& host) {
    std::string busy;
    // Channels are numbered from 1 and capped at kMaxChannels even if ChannelCount is larger.
    // Example: with channels 1 and 3 busy, the list reads "1, 3" and the verb is "are".
    for (int n = 1; n <= host.ch.ChannelCount && n <= kMaxChannels; ++n)
        if (host.ch[n].Busy) busy += (busy.empty() ? "" : ", ") + std::to_string(n);
    if (busy.empty()) return false;
    const std::string text = Format(
        "Nothing was loaded: channel %s %s busy, and a file loaded now would change the image "
        "under the running operation. Load it once every channel has finished.",
        busy.c_str(), busy.find(',') == std::string::npos ? "is" : "are");
    // Setting kBusy lets a caller of OpenObjectFile or LoadDataFile read why nothing was loaded.
    host.images.refusal = LoadRefusal::kBusy;
    host.log.AddInfoLine(text);
    host.dialogs().MessageBox(text, BoxIcon::Error, BoxButtons::Ok);
    return true;
}

namespace {

bool OpenAfterChecks(Host& host, const std::string& path, const std::string* placement) {
    host.log.AddInfoLine(Format("File \"%s\" has been loaded!", path.c_str()));

    ImageStore& img = host.images;
    const std::uint8_t fill = FillValue(host);
    // Both buffers are refilled before the file is read, so the earlier file's bytes are gone
    // whether the load succeeds or not.
    InitialDataBuffer(img.image.data(), kImageFillSize - 1, fill);
    img.nvm.fill(fill);
    host.form.ProductEdit.text = BaseName(path);
    host.form.StatusBar1[2] = path;

    img.fileFromDialog = true;
    if (LoadObjectFile(host, path, placement)) return true;
    // The fill has already replaced the earlier image: there is nothing worth programming.
    img.imageLoaded = false;
    host.form.HexViewer.Clear();
    return false;
}

}  // namespace

void FileOpenBtnClick(Host& host) {
    // The chip check comes first, so no busy box appears while no part is chosen.
    if (!ChipChosen(host) || LoadRefusedWhileBusy(host)) return;
    const auto path = AskObjectFile(host);
    if (path) OpenAfterChecks(host, *path, nullptr);
}

bool OpenObjectFile(Host& host, const std::string& path, const std::string& placement) {
    if (!ChipChosen(host) || LoadRefusedWhileBusy(host)) return false;
    // Passing the placement's address makes a binary file skip the placement dialog.
    return OpenAfterChecks(host, path, &placement);
}

void SpdBtnLoadMoreClick(Host& host) {
    if (!ChipChosen(host) || LoadRefusedWhileBusy(host)) return;
    const auto path = AskObjectFile(host);
    if (!path) return;
    host.log.AddInfoLine(Format("File \"%s\" has been loaded!", path->c_str()));

    ImageStore& img = host.images;
    // Nothing is filled here, so the file merges over the current image. fileFromDialog goes back
    // to its earlier value when the file is refused.
    const bool wasFromDialog = img.fileFromDialog;
    img.fileFromDialog = true;
    if (!LoadObjectFile(host, *path)) img.fileFromDialog = wasFromDialog;
}

bool LoadObjectFile(Host& host, const std::string& path, const std::string* placement) {
    ImageStore& img = host.images;
    const SelectedChip& chip = host.chip;
    // Set before any check so that every refusal below leaves a reason; only a successful read
    // sets kNone.
    img.refusal = LoadRefusal::kUnreadable;
    const FileKind kind = ObjectFileKindOf(path);
    if (kind == FileKind::Unknown) {
        RefuseFile(host, path, kNoLoader);
        return false;
    }
    // Placement comes first because ReadInto takes img.binOffset, which the placement sets.
    if (kind == FileKind::Binary && !PlaceBinary(host, path, placement)) return false;

    FitVerdict verdict;
    // MainFlashWindow also fills verdict. A refusal it names replaces kUnreadable, and
    // operatorDeclined means the operator answered No, so only the log line is written, without a
    // box.
    const LoadWindow window = MainFlashWindow(host, path, EndRecordOf(kind), &verdict);
    const LoadResult result = ReadInto(kind, path, chip.flashStart, img.image.data(),
                                       img.image.size(), img.binOffset, window);
    if (!result.ok) {
        if (verdict.refusal != LoadRefusal::kNone) img.refusal = verdict.refusal;
        RefuseFile(host, path, result.error, {}, !verdict.operatorDeclined);
        return false;
    }
    img.refusal = LoadRefusal::kNone;
    TellWarning(host, path, result);

    img.imageLoaded = true;
    if (kind == FileKind::Binary) {
        // A binary result is relative to the buffer. Example: flashStart 0x08000000, low 0x100 and
        // high 0x3FF give fileLow 0x08000100 and fileHigh 0x080004FF. Hex and S-record results are
        // used as they come.
        img.fileLow = chip.flashStart + result.low;
        img.fileHigh = img.fileLow + result.high;
    } else {
        img.fileLow = result.low;
        img.fileHigh = result.high;
    }
    // The report and the grid span the whole main flash, not only the file's range.
    ReportImage(host, chip.flashStart, chip.flashEnd);
    ShowImage(host, chip.flashStart, chip.flashEnd);
    if (chip.eepSize != 0) ShowNvm(host);
    return true;
}

void FormOfsAddrShow(Host& host) {
    FormOfsAddr& form = host.formOfsAddr;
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
        // The low four bits are cleared. Example: 0x08000123 becomes 0x08000120, which gives
        // binOffset 0x120 with flashStart 0x08000000, and a log line reports the rounding.
        const std::int64_t address = *number.value & ~std::int64_t{0xF};
        const std::int64_t start = host.chip.flashStart;
        // The offset must also fit within kImageBufferSize, since it indexes the image buffer.
        if (address < start || address > std::int64_t{host.chip.flashEnd} ||
            address - start >= static_cast<std::int64_t>(kImageBufferSize)) {
            form.refusal = Format(
                "the placement address %s lies outside the part's main flash (0x%08X..0x%08X)",
                form.EditOfsAddr.text.c_str(), host.chip.flashStart, host.chip.flashEnd);
        } else {
            host.images.binOffset = static_cast<std::uint32_t>(address - start);
            if (address != *number.value)
                host.log.AddInfoLine(Format(
                    "The placement address %s was rounded down to 0x%08llX, a multiple of 16",
                    form.EditOfsAddr.text.c_str(), static_cast<unsigned long long>(address)));
        }
    }
    // Closing with Cancel on a refusal lets PlaceBinary tell the operator the reason.
    form.modalResult = form.refusal.empty() ? ModalForm::Result::Ok : ModalForm::Result::Cancel;
}

namespace {

// The data file after the busy check and the file dialog.
bool LoadDataAfterChecks(Host& host, const std::string& path) {
    host.images.refusal = LoadRefusal::kUnreadable;
    const FileKind kind = ObjectFileKindOf(path);
    if (kind == FileKind::Unknown) {
        RefuseFile(host, path, kNoLoader);
        return false;
    }
    // Read aside: a cancelled or refused file must not leave an erased data area behind, which
    // the next download would program into every chip.
    std::vector<std::uint8_t> data(kNvmBufferSize, 0xFF);
    FitVerdict verdict;
    LoadResult result;
    if (host.chip.eepSize == 0) {
        // No data area to measure against (no part yet): the buffer is the only bound.
        result =
            kind == FileKind::Binary ? DoOpenFile_BIN_Routine(path, data.data(), data.size())
            : kind == FileKind::IntelHex
                ? DoOpenFile_HEX32_Routine(path, host.chip.flashStart, data.data(), data.size())
                : DoOpenFile_SXx_Routine(path, host.chip.flashStart, data.data(), data.size());
    } else {
        const LoadWindow window = DataAreaWindow(host, path, EndRecordOf(kind), &verdict);
        // Index 0 of the side buffer stands for flashStart here, as with the image; a binary file
        // starts at index 0.
        result = ReadInto(kind, path, host.chip.flashStart, data.data(), data.size(), 0, window);
    }
    if (!result.ok) {
        if (verdict.refusal != LoadRefusal::kNone) host.images.refusal = verdict.refusal;
        RefuseFile(host, path, result.error, {}, !verdict.operatorDeclined);
        return false;
    }
    host.images.refusal = LoadRefusal::kNone;
    // The whole side buffer is copied, so bytes the file did not cover become 0xFF rather than
    // keeping old data.
    std::copy(data.begin(), data.end(), host.images.nvm.begin());
    TellWarning(host, path, result);
    ShowNvm(host);
    return true;
}

}  // namespace

void LoadNVMDataFile1Click(Host& host) {
    // There is no chosen-part check here. With no part, eepSize is zero and only the buffer size
    // bounds the read.
    if (LoadRefusedWhileBusy(host)) return;
    const auto path = AskObjectFile(host);
    if (path) LoadDataAfterChecks(host, *path);
}

bool LoadDataFile(Host& host, const std::string& file) {
    // Because of short-circuit order, a busy channel refuses the load before the file is opened.
    return !LoadRefusedWhileBusy(host) && LoadDataAfterChecks(host, file);
}

}  // namespace vexlon
