/*
 * Tests loading, merging, checking and saving the flash image and the NVM data area. ImageFixture
 * queues answers for the file and placement dialogs, then presses the same handlers the window
 * uses. A first load fills the image before reading, while a further load merges without a fill.
 * The reader is chosen by extension, and binaries are placed through the placement dialog. Each
 * success logs the flash and file ranges and two checksums. Each refusal gives one error box and
 * one log line. NVM files go to a separate buffer and set the data-area switch. Saving writes only
 * the flash range.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "core/format.h"
#include "job/image_buffers.h"
#include "target/object_file.h"
#include "target_helpers.h"

namespace vexlon {
namespace {

using test::TargetFixture;

// Bytes count up from first and wrap past 0xFF: Ramp(3) is {1, 2, 3}, and Ramp(40, 0x80) runs 0x80
// to 0xA7.
std::vector<std::uint8_t> Ramp(std::size_t n, std::uint8_t first = 1) {
    std::vector<std::uint8_t> v(n);
    std::iota(v.begin(), v.end(), first);
    return v;
}

// Copies a text's characters into bytes so hex text can be written as a data file.
std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// linesBefore holds the log size taken just before a load, so NewLines returns only what that load
// added.
struct ImageFixture : TargetFixture {
    std::size_t linesBefore = 0;

    // The queued answer uses filter entry 5, the combined hex/binary entry, which is also the
    // dialog's default.
    void LoadFirst(const std::string& path) {
        dialogs.openAnswers.push_back(FileDialogResult{path, 5});
        linesBefore = h().log.NewestLines().size();
        FileOpenBtnClick(h());
    }
    // Goes through the load-more button, which merges into the loaded image instead of starting
    // afresh.
    void LoadMore(const std::string& path) {
        dialogs.openAnswers.push_back(FileDialogResult{path, 5});
        linesBefore = h().log.NewestLines().size();
        SpdBtnLoadMoreClick(h());
    }
    // Does not move linesBefore, so NewLines keeps counting from the last image load.
    void LoadNvm(const std::string& path) {
        dialogs.openAnswers.push_back(FileDialogResult{path, 5});
        LoadNVMDataFile1Click(h());
    }
    // The placement dialog: types the text (when given) and presses OK.
    void PlaceAt(std::optional<std::string> text, std::string* opened = nullptr) {
        // Saves the text the dialog opened with before typing, so a test can check the starting
        // value.
        dialogs.modalScripts["FormOfsAddr"] = [this, text, opened](ModalForm&) {
            if (opened) *opened = h().formOfsAddr.EditOfsAddr.text;
            if (text) h().formOfsAddr.EditOfsAddr.text = *text;
            FormOfsAddrBitBtn1Click(h());
        };
    }
    // Returns the log lines added since linesBefore.
    std::vector<std::string> NewLines() const {
        const auto& lines = host->log.NewestLines();
        return {lines.begin() + static_cast<std::ptrdiff_t>(linesBefore), lines.end()};
    }
    // Sums image bytes from first to last inclusive; over {0x12, 0x34, 0x56, 0x78} Sum(0, 3) is
    // 0x114.
    unsigned Sum(std::size_t first, std::size_t last) const {
        const auto& img = host->images.image;
        return std::accumulate(img.begin() + static_cast<std::ptrdiff_t>(first),
                               img.begin() + static_cast<std::ptrdiff_t>(last) + 1, 0u);
    }
};

TEST(ImageBuffers, ReportOfAnFgPartWithOneRecord) {
    ImageFixture fx;
    test::SelectPart(fx, "FG8590Q48xx");
    const std::string path =
        fx.dir.Write("one.hex", test::IntelHex(0x08000000, {0x12, 0x34, 0x56, 0x78}));
    fx.LoadFirst(path);

    const Host& h = fx.h();
    ASSERT_TRUE(h.images.imageLoaded);
    const std::string t = "> 09:30:15 ";
    const std::string sep = InfoLog::kSeparator;
    // The CRC is taken over image offsets 0 to 0xFFFF, the FG part's 64 KB flash.
    const std::uint16_t crc = GetTolvarCheckSum(h.images.image.data(), 0, 0xFFFF);
    EXPECT_EQ(h.images.crcChecksum, crc);
    // The four bytes sum to 0x12+0x34+0x56+0x78 = 0x114, and 0x10000 - 0x114 = 0xFEEC, which the
    // report and both status fields show.
    EXPECT_EQ(h.images.accChecksum, 0x10000 - 0x114);
    EXPECT_EQ(fx.NewLines(), (std::vector<std::string>{
                                 t + "File \"" + path + "\" has been loaded!",
                                 sep,
                                 t + "目标Flash首地址 = 0x8000000.",
                                 t + "目标Flash尾地址 = 0x800ffff.",
                                 sep,
                                 t + "目标文件首地址 = 0x8000000.",
                                 t + "目标文件尾地址 = 0x8000003.",
                                 sep,
                                 t + Format("主 Flash CRC CheckSum = 0x%04x", crc),
                                 t + "主 Flash ACC CheckSum = 0xfeec",
                                 sep,
                             }));
    EXPECT_EQ(h.form.StatusBar1[0], "文件校验和：0xfeec");
    EXPECT_EQ(h.form.StatusBar1[1], "芯片校验和：0xfeec");
    EXPECT_EQ(h.form.StatusBar1[2], path);
    // The product field gets the file name without its folder.
    EXPECT_EQ(h.form.ProductEdit.text, "one.hex");

    // Every other byte of the fill holds the FG fill value.
    EXPECT_EQ(fx.Sum(0, kImageFillSize - 1), 0x114u);
    // 64 KB shown as 16 bytes per row gives 4096 rows, the last starting at 0x0800FFF0.
    EXPECT_EQ(h.form.HexViewer.rowCount, 4096u);
    EXPECT_EQ(h.form.HexViewer.CellText(0, 0), "0x08000000");
    EXPECT_EQ(h.form.HexViewer.CellText(0, 1), "12");
    EXPECT_EQ(h.form.HexViewer.CellText(4095, 0), "0x0800fff0");
    // FG parts have no data area, so its tab stays hidden.
    EXPECT_FALSE(h.form.TabSheetEEP.visible);
}

TEST(ImageBuffers, ReportOfAPartWithADataAreaNamesItsRange) {
    ImageFixture fx;
    test::SelectPart(fx, "LKS32MC089K6Qx");
    fx.LoadFirst(fx.dir.Write("a.hex", test::IntelHex(0x10, {1})));
    const auto lines = fx.NewLines();
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[2], "> 09:30:15 目标Flash首地址 = 0x0000.");
    EXPECT_EQ(lines[3], "> 09:30:15 目标Flash尾地址 = 0x7fff.");
    EXPECT_EQ(lines[5], "> 09:30:15 目标EEP Data首地址 = 0x0000.");
    EXPECT_EQ(lines[6], "> 09:30:15 目标EEP Data尾地址 = 0x03ff.");
    EXPECT_TRUE(fx.h().form.TabSheetEEP.visible);  // the data-area grid is refreshed too
}

// The accumulated checksum completes the byte sum to zero; the CRC is the library's.
TEST(ImageBuffers, Checksums) {
    struct Case {
        const char* part;
        std::vector<std::uint8_t> data;
        std::uint32_t address;
    };
    const Case cases[] = {
        {"FG8590Q48xx", std::vector<std::uint8_t>(64, 0), 0x08000000},  // a sum of 0
        {"FG8590Q48xx", Ramp(300), 0x08001000},
        {"LKS32MC088R8Tx", Ramp(40, 0x80), 0x100},  // over a 0xFF fill
        {"CPT2816QN24-A1 ", {0xFF, 0x01}, 0x08007FFE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        ImageFixture fx;
        test::SelectPart(fx, c.part);
        fx.LoadFirst(fx.dir.Write("c.hex", test::IntelHex(c.address, c.data)));
        const Host& h = fx.h();
        ASSERT_TRUE(h.images.imageLoaded);
        const std::size_t last = h.chip.flashEnd - h.chip.flashStart;
        // The test checks that the acc checksum plus the flash byte sum is 0 mod 65536, e.g.
        // 0xFEEC + 0x114 = 0x10000.
        EXPECT_EQ((h.images.accChecksum + fx.Sum(0, last)) % 65536, 0u);
        EXPECT_EQ(h.images.crcChecksum, GetTolvarCheckSum(h.images.image.data(), 0, last));
    }
    // When the byte sum is zero, the stored checksum must be 0 and not 0x10000.
    ImageFixture zero;
    test::SelectPart(zero, "FG8590Q48xx");
    zero.LoadFirst(zero.dir.Write("z.hex", test::IntelHex(0x08000000, {0, 0})));
    EXPECT_EQ(zero.h().images.accChecksum, 0);
}

// The extension decides the reader with case ignored: .hex and .HEX read as Intel hex, and both
// .S19 and .s10 as S-records.
TEST(ImageBuffers, ReadersFollowTheExtension) {
    struct Case {
        const char* name;
        bool srecord;
    };
    const Case cases[] = {
        {"lower.hex", false}, {"UPPER.HEX", false}, {"a.S19", true}, {"b.s10", true}};
    const auto data = Ramp(20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageFixture fx;
        test::SelectPart(fx, "CPT2816QN24-A1 ");
        const std::string text =
            c.srecord ? test::SRecords(0x08000040, data) : test::IntelHex(0x08000040, data);
        fx.LoadFirst(fx.dir.Write(c.name, text));
        const Host& h = fx.h();
        EXPECT_TRUE(fx.dialogs.boxes.empty());
        EXPECT_TRUE(h.images.imageLoaded);
        // Twenty bytes at 0x08000040 land at offset 0x40, 0x3F keeps the fill, and the file range
        // ends at 0x40 + 19 = 0x08000053.
        EXPECT_TRUE(std::equal(data.begin(), data.end(), h.images.image.begin() + 0x40));
        EXPECT_EQ(h.images.image[0x3F], 0xFF);
        EXPECT_EQ(h.images.fileLow, 0x08000040u);
        EXPECT_EQ(h.images.fileHigh, 0x08000053u);
    }
}

// Both load buttons refuse before any file dialog when no part is chosen.
TEST(ImageBuffers, LoadingNeedsAChosenPart) {
    ImageFixture fx;
    fx.dialogs.openAnswers.push_back(
        FileDialogResult{fx.dir.Write("a.hex", test::IntelHex(0, {1})), 5});
    FileOpenBtnClick(fx.h());
    SpdBtnLoadMoreClick(fx.h());
    ASSERT_EQ(fx.dialogs.boxes.size(), 2u);
    EXPECT_EQ(fx.dialogs.boxes[0].text, "请先选择芯片型号！");
    EXPECT_EQ(fx.dialogs.boxes[0].icon, BoxIcon::Information);
    EXPECT_TRUE(fx.dialogs.openRequests.empty());
    EXPECT_FALSE(fx.h().images.imageLoaded);
}

TEST(ImageBuffers, OpenDialogOffersTheObjectFileTypes) {
    ImageFixture fx;
    test::SelectPart(fx, "FG8590Q48xx");
    // No answer is queued, so the dialog returns as if cancelled.
    FileOpenBtnClick(fx.h());  // cancelled
    ASSERT_EQ(fx.dialogs.openRequests.size(), 1u);
    const FileDialogRequest& r = fx.dialogs.openRequests[0];
    EXPECT_EQ(r.filter,
              "All Files (*.*)|*.*|All Binary Files (*.Bin)|*.Bin|All Intel Hex Files "
              "(*.Hex)|*.Hex|All Motorola Hex Files(*.S19)|*.S19;|All Hex/Binary Files "
              "(*.Hex,*.S1*,*.Bin)|*.Hex;*.S1*;*.Bin");
    EXPECT_EQ(r.filterIndex, 5);
    EXPECT_EQ(r.defaultExtension, "*.BIN");
    EXPECT_EQ(fx.h().log.NewestLines().size(), 1u);  // only the chip line: nothing was read
}

// index is the image offset of the first byte, and fileLow the address reported for it.
struct PlacementCase {
    const char* part;
    std::optional<std::string> typed;  // nothing: the opening value is kept
    std::size_t index;
    std::uint32_t fileLow;
};

// The typed address is read in 0x, $ and decimal form, blanks allowed, and rounded down to a
// multiple of 16. For example $0800012F gives 0x08000120 (offset 0x120), and 0x00008008 gives
// 0x8000. With nothing typed, the opening value, the flash start, is kept.
TEST(ImageBuffers, BinaryPlacement) {
    const PlacementCase cases[] = {
        {"LKS32MC088R8Tx", "0x00008008", 0x8000, 0x8000},
        {"FG8590Q48xx", std::nullopt, 0, 0x08000000},
        {"CPT2816QN24-A1 ", "$0800012F", 0x120, 0x08000120},
        {"LKS32MC088R8Tx", "  4096", 0x1000, 0x1000},
    };
    const auto data = Ramp(20);
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.part);
        ImageFixture fx;
        test::SelectPart(fx, c.part);
        std::string opened;
        fx.PlaceAt(c.typed, &opened);
        fx.LoadFirst(fx.dir.Write("p.bin", data));
        const Host& h = fx.h();
        EXPECT_EQ(opened, Hex8(h.chip.flashStart));
        ASSERT_TRUE(h.images.imageLoaded);
        EXPECT_EQ(h.images.binOffset, c.index);
        EXPECT_TRUE(std::equal(data.begin(), data.end(),
                               h.images.image.begin() + static_cast<std::ptrdiff_t>(c.index)));
        EXPECT_EQ(h.images.fileLow, c.fileLow);
        EXPECT_EQ(h.images.fileHigh, c.fileLow + 19);
        // The file start line is sixth from the end, ahead of the end address, a separator, both
        // checksums and the last separator.
        EXPECT_EQ(fx.NewLines()[fx.NewLines().size() - 6],
                  Format("> 09:30:15 目标文件首地址 = 0x%04x.", c.fileLow));
    }
}

// An empty says only requires a box and a line, since every text contains the empty string. An
// empty name means a path that was never written.
struct RefusalCase {
    const char* what;
    const char* part;
    const char* name;
    std::string content;
    std::optional<std::string> placement;  // typed into the placement dialog; none: closed
    const char* says;                      // part of the reason shown
};

// The range cases sit 0x400000 bytes past the flash start: 0x08400000 for CPT and 0x400000 for
// LKS. Four bytes from 0x083FFFFE cross that end, as do 32 bytes from 0x3FFFF0.
std::vector<RefusalCase> RefusalCases() {
    std::string corrupt = test::IntelHex(0x08000000, Ramp(40));
    corrupt[corrupt.size() - 20] ^= 0x01;  // a wrong check byte near the end
    return {
        {"missing file", "CPT2816QN24-A1 ", "", "", std::nullopt, ""},
        {"malformed record", "CPT2816QN24-A1 ", "bad.hex", corrupt, std::nullopt, ""},
        {"no loader for the type", "CPT2816QN24-A1 ", "data.txt", test::IntelHex(0x08000000, {1}),
         std::nullopt, "no loader"},
        {"S28 is not an S-record type", "CPT2816QN24-A1 ", "d.S28", test::SRecords(0x08000000, {1}),
         std::nullopt, "no loader"},
        {"record beyond the image", "CPT2816QN24-A1 ", "far.hex",
         test::IntelHex(0x08400000, {1, 2}), std::nullopt, ""},
        {"record below the flash", "CPT2816QN24-A1 ", "low.s19", test::SRecords(0x07FFFFF0, {1}),
         std::nullopt, ""},
        {"record straddles the image end", "CPT2816QN24-A1 ", "end.hex",
         test::IntelHex(0x083FFFFE, {1, 2, 3, 4}), std::nullopt, "outside the part's main flash"},
        {"empty text file", "CPT2816QN24-A1 ", "empty.s19", "", std::nullopt, "the file is empty"},
        {"empty binary", "LKS32MC088R8Tx", "empty.bin", "", "0x100", "the file is empty"},
        {"placement not a number", "LKS32MC088R8Tx", "a.bin", "abc", "0x8000Q",
         "'0x8000Q' is not a valid integer value"},
        {"placement below the flash", "CPT2816QN24-A1 ", "a.bin", "abc", "0x07FFFFF0", "outside"},
        {"placement beyond the image", "LKS32MC088R8Tx", "a.bin", "abc", "0x400000", "outside"},
        {"placement near 4 GB", "CPT2816QN24-A1 ", "a.bin", "abc", "0xFFFFFFF0", "outside"},
        {"binary runs past the end", "LKS32MC088R8Tx", "a.bin", std::string(32, 'x'), "0x3FFFF0",
         ""},
        {"placement dialog closed", "LKS32MC088R8Tx", "a.bin", "abc", std::nullopt,
         "closed without OK"},
    };
}

// Requires exactly one error box, with the reason in both the box and the load's last log line,
// and that line naming the file.
void ExpectRefusal(const ImageFixture& fx, const RefusalCase& c, const std::string& path) {
    ASSERT_EQ(fx.dialogs.boxes.size(), 1u);
    EXPECT_EQ(fx.dialogs.boxes[0].icon, BoxIcon::Error);
    EXPECT_NE(fx.dialogs.boxes[0].text.find(c.says), std::string::npos);
    const std::string line = fx.NewLines().back();
    EXPECT_NE(line.find("File \"" + path + "\" was not loaded: "), std::string::npos) << line;
    EXPECT_NE(line.find(c.says), std::string::npos) << line;
}

// Returns a path in the folder for a case with a name; otherwise it returns a path that is never
// written, for the missing-file case.
std::string WriteCase(const ImageFixture& fx, const RefusalCase& c) {
    return *c.name == '\0' ? fx.dir.PathOf("nowhere.hex") : fx.dir.Write(c.name, c.content);
}

TEST(ImageBuffers, RefusedFirstFileLeavesNoImage) {
    for (const RefusalCase& c : RefusalCases()) {
        SCOPED_TRACE(c.what);
        ImageFixture fx;
        test::SelectPart(fx, c.part);
        Host& h = fx.h();
        // Bytes past the fill are marked 0x5A and the image is marked loaded, so the test can see
        // what a refused first load clears and what it leaves.
        std::fill(h.images.image.begin() + kImageFillSize, h.images.image.end(), 0x5A);
        h.images.imageLoaded = true;  // as after an earlier load
        if (c.placement) fx.PlaceAt(c.placement);
        const std::string path = WriteCase(fx, c);
        fx.LoadFirst(path);
        ExpectRefusal(fx, c, path);
        // A refused first load drops the loaded flag and empties the hex grid.
        EXPECT_FALSE(h.images.imageLoaded);
        EXPECT_EQ(h.form.HexViewer.rowCount, 0u);
        // The fill has happened; nothing went beyond it.
        EXPECT_EQ(std::count(h.images.image.begin(), h.images.image.begin() + kImageFillSize, 0xFF),
                  static_cast<std::ptrdiff_t>(kImageFillSize));
        EXPECT_EQ(std::count(h.images.image.begin() + kImageFillSize, h.images.image.end(), 0x5A),
                  static_cast<std::ptrdiff_t>(kImageBufferSize - kImageFillSize));
    }
}

TEST(ImageBuffers, RefusedFurtherFileChangesNothing) {
    for (const RefusalCase& c : RefusalCases()) {
        SCOPED_TRACE(c.what);
        ImageFixture fx;
        test::SelectPart(fx, c.part);
        Host& h = fx.h();
        // The good file sits 0x20 past each part's flash start, so it fits whatever part the case
        // picks.
        const std::uint32_t at = h.chip.flashStart + 0x20;
        fx.LoadFirst(fx.dir.Write("good.hex", test::IntelHex(at, Ramp(8))));
        ASSERT_TRUE(h.images.imageLoaded);
        const ImageStore before = h.images;
        const std::size_t boxes = fx.dialogs.boxes.size();
        ASSERT_EQ(boxes, 0u);

        if (c.placement) fx.PlaceAt(c.placement);
        const std::string path = WriteCase(fx, c);
        fx.LoadMore(path);
        ExpectRefusal(fx, c, path);
        // A refused further load leaves the image byte for byte, its flags, file range and CRC as
        // they were before.
        EXPECT_TRUE(h.images.image == before.image);
        EXPECT_TRUE(h.images.imageLoaded);
        EXPECT_TRUE(h.images.fileFromDialog);
        EXPECT_EQ(h.images.fileLow, before.fileLow);
        EXPECT_EQ(h.images.fileHigh, before.fileHigh);
        EXPECT_EQ(h.images.crcChecksum, before.crcChecksum);
    }
}

TEST(ImageBuffers, FurtherFileMergesWithoutFill) {
    ImageFixture fx;
    test::SelectPart(fx, "CPT2816QN24-A1 ");
    fx.LoadFirst(fx.dir.Write("a.hex", test::IntelHex(0x08000000, {1, 2, 3, 4})));
    fx.LoadMore(fx.dir.Write("b.s19", test::SRecords(0x08000002, {9, 9, 9, 9})));
    const auto& img = fx.h().images;
    // The second file overwrites bytes 2 to 5 and no fill runs, so {1, 2, 9, 9, 9, 9, 0xFF}
    // results.
    EXPECT_TRUE(std::equal(img.image.begin(), img.image.begin() + 7,
                           std::vector<std::uint8_t>{1, 2, 9, 9, 9, 9, 0xFF}.begin()));
    // The file range reported is the last file's alone, 0x08000002 to 0x08000005, not the union
    // with the first.
    EXPECT_EQ(img.fileLow, 0x08000002u);
    EXPECT_EQ(img.fileHigh, 0x08000005u);
}

TEST(ImageBuffers, LoaderWarningIsLogged) {
    ImageFixture fx;
    test::SelectPart(fx, "CPT2816QN24-A1 ");
    std::string text = test::IntelHex(0x08000000, {1, 2});
    // Cuts the text at its last ':' so the end record is gone.
    text.erase(text.rfind(':'));  // no end record
    const std::string path = fx.dir.Write("noend.hex", text);
    std::vector<std::uint8_t> scratch(kImageBufferSize);
    // Parsing the same text into a scratch buffer gives the exact warning the load must log.
    const LoadResult expected = ParseIntelHex(text, 0x08000000, scratch.data(), scratch.size());
    ASSERT_TRUE(expected.ok);
    ASSERT_FALSE(expected.warning.empty());
    // The warning asks a question, and the queued Yes keeps the load.
    fx.dialogs.answers.push_back(BoxAnswer::Yes);  // the operator takes it as it is
    fx.LoadFirst(path);
    EXPECT_TRUE(fx.h().images.imageLoaded);
    EXPECT_EQ(fx.NewLines()[1], "> 09:30:15 File \"" + path + "\": " + expected.warning);
}

TEST(NvmBuffer, DataFileSetsTheDataAreaSwitch) {
    struct Case {
        const char* what;
        const char* part;  // nullptr: no part chosen
        std::vector<std::uint8_t> data;
        bool tab, checked;
    };
    // The cases compare a blank area with one whose last byte differs, the byte the grid shows in
    // its last cell.
    std::vector<std::uint8_t> blank(1024, 0xFF), one = blank;
    one[1023] = 0x12;
    const Case cases[] = {
        {"all 0xFF", "LKS32MC088R8Tx", blank, true, false},
        {"one other byte", "LKS32MC088R8Tx", one, true, true},
        {"part without a data area", "CPT2816QN24-A1 ", one, false, false},
        {"no part chosen", nullptr, one, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageFixture fx;
        if (c.part) test::SelectPart(fx, c.part);
        Host& h = fx.h();
        // The switch starts checked, so the load is seen setting it either way.
        h.form.ChkBoxEEP.checked = true;
        fx.LoadNvm(fx.dir.Write("nvm.bin", c.data));
        EXPECT_TRUE(fx.dialogs.boxes.empty());
        EXPECT_TRUE(std::equal(c.data.begin(), c.data.end(), h.images.nvm.begin()));
        EXPECT_EQ(h.form.TabSheetEEP.visible, c.tab);
        // An all-0xFF file leaves the switch off, and one differing byte turns it on. A part
        // without a data area, or no part at all, keeps the tab hidden and the switch off.
        EXPECT_EQ(h.form.ChkBoxEEP.checked, c.checked);
        if (c.tab) {
            // 1024 bytes at 16 per row give 64 rows; row 63 starts at 0x3F0 and column 16 holds
            // byte 1023.
            EXPECT_EQ(h.form.EEPDataView.rowCount, 64u);
            EXPECT_EQ(h.form.EEPDataView.CellText(63, 0), "0x000003f0");
            EXPECT_EQ(h.form.EEPDataView.CellText(63, 16), c.checked ? "12" : "ff");
        }
        // The data area stays in its own buffer.
        EXPECT_EQ(std::count(h.images.image.begin(), h.images.image.end(), 0x12), 0);
    }
}

TEST(NvmBuffer, DataFileFromHexRecords) {
    ImageFixture fx;
    test::SelectPart(fx, "LKS32MC088R8Tx");
    fx.LoadNvm(fx.dir.Write("nvm.hex", test::IntelHex(0x10, {0xAB})));
    // A hex record's address is the offset into the data buffer; byte 0x0F beside it stays 0xFF.
    EXPECT_EQ(fx.h().images.nvm[0x10], 0xAB);
    EXPECT_EQ(fx.h().images.nvm[0x0F], 0xFF);
    EXPECT_TRUE(fx.h().form.ChkBoxEEP.checked);
}

TEST(NvmBuffer, RefusedOrCancelledDataFileLeavesItAsItWas) {
    struct Case {
        const char* what;
        std::optional<std::string> name;
        std::vector<std::uint8_t> data;
    };
    // One byte past the buffer size, a record at 0x1000, a name with no loader, and a cancelled
    // dialog must each leave the earlier data untouched.
    const Case cases[] = {
        {"longer than the buffer", "big.bin", std::vector<std::uint8_t>(kNvmBufferSize + 1, 0x12)},
        {"record beyond the buffer", "far.hex", Bytes(test::IntelHex(0x1000, {0x12}))},
        {"no loader for the name", "data.txt", {0x34}},
        {"cancelled", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageFixture fx;
        test::SelectPart(fx, "LKS32MC088R8Tx");
        Host& h = fx.h();
        // A data area loaded before, with the switch that programs it.
        fx.LoadNvm(fx.dir.Write("before.bin", std::vector<std::uint8_t>(1024, 0x5A)));
        ASSERT_TRUE(h.form.ChkBoxEEP.checked);
        const auto before = h.images.nvm;
        const std::string cell = h.form.EEPDataView.CellText(0, 1);
        if (c.name)
            fx.LoadNvm(fx.dir.Write(*c.name, c.data));
        else
            LoadNVMDataFile1Click(h);
        EXPECT_TRUE(h.images.nvm == before);
        EXPECT_EQ(h.form.EEPDataView.CellText(0, 1), cell);
        EXPECT_TRUE(h.form.ChkBoxEEP.checked);
        EXPECT_EQ(fx.dialogs.boxes.size(), c.name ? 1u : 0u);
        if (c.name) {
            EXPECT_EQ(fx.dialogs.boxes[0].icon, BoxIcon::Error);
            EXPECT_NE(h.log.NewestLines().back().find("was not loaded"), std::string::npos);
        }
    }
}

TEST(Saving, MemoryInEachFormat) {
    ImageFixture fx;
    test::SelectPart(fx, "FG8590Q48xx");
    Host& h = fx.h();
    // With no image loaded, saving opens no dialog.
    FileSaveBtnClick(h);  // no image: no dialog
    EXPECT_TRUE(fx.dialogs.saveRequests.empty());

    fx.LoadFirst(fx.dir.Write("in.hex", test::IntelHex(0x08000100, Ramp(64))));
    // The byte just past the FG part's 64 KB flash is marked so the test can see that saving stops
    // at the flash end.
    h.images.image[0x10000] = 0x77;  // beyond the flash: not saved
    // Formats 1 to 3 are the filter's entries in order: binary, Intel hex, S-record.
    for (int format : {1, 2, 3}) {
        SCOPED_TRACE(format);
        const std::string path = fx.dir.PathOf(Format("out%d", format));
        fx.dialogs.saveAnswers.push_back(FileDialogResult{path, format});
        FileSaveBtnClick(h);
        const std::string text = test::ReadFileBytes(path);
        // Reading back into a 0xEE-filled buffer shows that the file covers the whole flash and
        // nothing past it. Binary must be exactly 0x10000 bytes, and the records must span
        // 0x08000000 to 0x0800FFFF.
        std::vector<std::uint8_t> back(0x20000, 0xEE);
        if (format == 1) {
            ASSERT_EQ(text.size(), 0x10000u);
            std::copy(text.begin(), text.end(), back.begin());
        } else {
            const LoadResult r = format == 2
                                     ? ParseIntelHex(text, 0x08000000, back.data(), back.size())
                                     : ParseSRecord(text, 0x08000000, back.data(), back.size());
            ASSERT_TRUE(r.ok) << r.error;
            EXPECT_EQ(r.low, 0x08000000u);
            EXPECT_EQ(r.high, 0x0800FFFFu);
        }
        EXPECT_TRUE(std::equal(back.begin(), back.begin() + 0x10000, h.images.image.begin()));
        EXPECT_EQ(back[0x10000], 0xEE);
    }
    const FileDialogRequest& r = fx.dialogs.saveRequests.at(0);
    EXPECT_EQ(r.filter,
              "All Binary Files(*.BIN)|*.BIN|Intel Hex Files(*.HEX)|*.HEX|Motorola S-record "
              "Files(*.mot)|*.S19");
    EXPECT_EQ(r.defaultExtension, "*.bin");
    EXPECT_TRUE(fx.dialogs.boxes.empty());
}

TEST(Saving, NvmData) {
    ImageFixture fx;
    Host& h = fx.h();
    // No part is chosen, so there is no data area; only the log line says why nothing was written.
    SaveNVMDatatoFile1Click(h);  // no data area: nothing asked, nothing written
    EXPECT_TRUE(fx.dialogs.saveRequests.empty());
    EXPECT_EQ(h.log.NewestLines().back(),
              "> 09:30:15 There is no NVM data area to save: nothing was written.");

    test::SelectPart(fx, "LKS32MC088R8Tx");
    // The data area counts up from 0 and wraps every 256 bytes.
    std::iota(h.images.nvm.begin(), h.images.nvm.end(), std::uint8_t{0});
    const std::string path = fx.dir.PathOf("nvm.out");
    // Whatever filter entry is chosen, the data area is written as 1024 raw bytes.
    fx.dialogs.saveAnswers.push_back(FileDialogResult{path, 2});  // any entry: binary
    SaveNVMDatatoFile1Click(h);
    const std::string text = test::ReadFileBytes(path);
    ASSERT_EQ(text.size(), 1024u);
    EXPECT_TRUE(
        std::equal(text.begin(), text.end(), h.images.nvm.begin(),
                   [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
}

TEST(Saving, AFileThatCannotBeWrittenIsReported) {
    ImageFixture fx;
    test::SelectPart(fx, "LKS32MC088R8Tx");
    fx.LoadFirst(fx.dir.Write("in.hex", test::IntelHex(0, {1})));
    // The folder does not exist, so writing fails.
    const std::string path = fx.dir.PathOf("no/such/folder/out.bin");
    fx.dialogs.saveAnswers.push_back(FileDialogResult{path, 1});
    FileSaveBtnClick(fx.h());
    // A failed save shows one error box and logs a line naming the path.
    ASSERT_EQ(fx.dialogs.boxes.size(), 1u);
    EXPECT_EQ(fx.dialogs.boxes[0].icon, BoxIcon::Error);
    EXPECT_NE(fx.h().log.NewestLines().back().find("File \"" + path + "\" was not saved"),
              std::string::npos);
}

}  // namespace
}  // namespace vexlon
