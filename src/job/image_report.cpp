// The load report with the image checksums, and the two hex views.
#include <algorithm>

#include "core/format.h"
#include "host/host.h"
#include "job/image_buffers.h"
#include "target/image_range.h"
#include "target/object_file.h"

namespace vexlon {

namespace {

void AddressLines(InfoLog& log, const char* first, std::uint32_t low, const char* last,
                  std::uint32_t high) {
    log.AddSeparator();
    log.AddInfoLine(Format(first, low));
    log.AddInfoLine(Format(last, high));
}

}  // namespace

void ReportImage(Host& host, std::uint32_t low, std::uint32_t high) {
    const SelectedChip& chip = host.chip;
    ImageStore& img = host.images;
    // A range outside the buffer (a project file's addresses) sums nothing rather than reading
    // beyond it.
    img.crcChecksum = 0;
    img.accChecksum = 0;
    if (const auto range = ImageIndices(chip.flashStart, low, high)) {
        img.crcChecksum = GetTolvarCheckSum(img.image.data(), range->first, range->last);
        const std::uint16_t sum = GetBinaryCheckSum(img.image.data(), range->first, range->last);
        img.accChecksum = static_cast<std::uint16_t>(0x10000u - sum);
    }

    InfoLog& log = host.log;
    if (chip.flashEnd > chip.flashStart) {
        AddressLines(log, "目标Flash首地址 = 0x%04x.", chip.flashStart, "目标Flash尾地址 = 0x%04x.",
                     chip.flashEnd);
        if (chip.eepSize != 0)
            AddressLines(log, "目标EEP Data首地址 = 0x%04x.", chip.eepStart,
                         "目标EEP Data尾地址 = 0x%04x.", chip.eepEnd);
    }
    if (img.fileFromDialog)
        AddressLines(log, "目标文件首地址 = 0x%04x.", img.fileLow, "目标文件尾地址 = 0x%04x.",
                     img.fileHigh);
    AddressLines(log, "主 Flash CRC CheckSum = 0x%04x", img.crcChecksum,
                 "主 Flash ACC CheckSum = 0x%04x", img.accChecksum);
    host.form.StatusBar1[0] = Format("文件校验和：0x%04x", img.accChecksum);
    host.form.StatusBar1[1] = Format("芯片校验和：0x%04x", img.accChecksum);
    log.AddSeparator();
}

void ShowImage(Host& host, std::uint32_t low, std::uint32_t high) {
    HexGrid& grid = host.form.HexViewer;
    grid.Clear();
    if (high < low) return;
    const std::uint64_t rows = (std::uint64_t{high} - low + 1 + 15) / 16;
    // A start below flashStart wraps to an index beyond the buffer, where the grid shows nothing.
    const std::uint32_t index = (low - host.chip.flashStart) & ~0xFu;
    const std::vector<std::uint8_t>& image = host.images.image;
    grid.Show(image.data(), image.size(), index, low & ~0xFu, static_cast<std::size_t>(rows));
}

void ShowNvm(Host& host) {
    MainForm& f = host.form;
    const SelectedChip& chip = host.chip;
    if (chip.eepSize == 0) {
        f.TabSheetEEP.visible = false;
        f.ChkBoxEEP.checked = false;
        return;
    }
    f.TabSheetEEP.visible = true;
    const auto& nvm = host.images.nvm;
    f.EEPDataView.Show(nvm.data(), nvm.size(), 0, chip.eepStart, chip.eepSize / 16u);
    // Data for the data area enable its programming by themselves.
    const auto shownEnd = nvm.begin() + static_cast<std::ptrdiff_t>(16 * f.EEPDataView.rowCount);
    f.ChkBoxEEP.checked =
        std::any_of(nvm.begin(), shownEnd, [](std::uint8_t b) { return b != 0xFF; });
}

}  // namespace vexlon
