// Writing the images back to files.
#include <algorithm>

#include "core/format.h"
#include "host/host.h"
#include "job/image_buffers.h"
#include "target/image_range.h"
#include "target/object_file.h"

namespace vexlon {

namespace {

// Starts the dialog on the first filter. It returns no path when the operator cancels, and passes
// back the chosen filter only when the caller gives somewhere to put it.
std::optional<std::string> AskSaveFile(Host& host, int* filterIndex) {
    FileDialogRequest request;
    request.filter = kSaveFileFilter;
    request.filterIndex = 1;
    request.defaultExtension = kSaveFileDefaultExt;
    const auto answer = host.dialogs().SaveFile(request);
    if (!answer) return std::nullopt;
    if (filterIndex) *filterIndex = answer->filterIndex;
    return answer->path;
}

// The same text goes both to the information log and to an error box.
void ReportSaveFailure(Host& host, const std::string& path, const std::string& reason) {
    const std::string text = Format("File \"%s\" was not saved: %s", path.c_str(), reason.c_str());
    host.log.AddInfoLine(text);
    host.dialogs().MessageBox(text, BoxIcon::Error, BoxButtons::Ok);
}

}  // namespace

void FileSaveBtnClick(Host& host) {
    // Nothing happens, not even the dialog, until an image has been loaded.
    if (!host.images.imageLoaded) return;
    int filterIndex = 1;
    const auto path = AskSaveFile(host, &filterIndex);
    if (!path) return;

    const SelectedChip& chip = host.chip;
    const std::uint8_t* image = host.images.image.data();
    // The binary writer takes buffer indices, so the flash range is first mapped into the image.
    // If it does not map, no format is written.
    const auto range = ImageIndices(chip.flashStart, chip.flashStart, chip.flashEnd);
    if (!range) {
        ReportSaveFailure(host, *path, "the part's flash range does not lie inside the image");
        return;
    }
    std::string error;
    bool saved = true;
    switch (filterIndex) {
        case 1:
            saved = DoSaveToBinaryFile(*path, image, range->first, range->last, &error);
            break;
        case 2:
            // The second and third filters are given the flash addresses themselves, plus the
            // image's base address, rather than indices.
            saved = SavInOffstBinaryToHexFileRT(*path, image, chip.flashStart, chip.flashStart,
                                                chip.flashEnd, &error);
            break;
        case 3:
            saved = SaveInOffstBinaryToMotFileRT(*path, image, chip.flashStart, chip.flashStart,
                                                 chip.flashEnd, &error);
            break;
        // Any other filter index writes nothing and reports nothing.
        default:
            return;
    }
    if (!saved) ReportSaveFailure(host, *path, error);
}

void SaveNVMDatatoFile1Click(Host& host) {
    // Clamped to the NVM buffer's size. A part with eepSize 0 only logs, and no dialog opens.
    const std::size_t size = std::min<std::size_t>(host.chip.eepSize, kNvmBufferSize);
    if (size == 0) {
        host.log.AddInfoLine("There is no NVM data area to save: nothing was written.");
        return;
    }
    const auto path = AskSaveFile(host, nullptr);
    if (!path) return;
    std::string error;
    if (!DoSaveToBinaryFile(*path, host.images.nvm.data(), 0, size - 1, &error))
        ReportSaveFailure(host, *path, error);
}

}  // namespace vexlon
