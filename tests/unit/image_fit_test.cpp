// Object and data files against the part: what lies outside the main flash or the data area,
// files that may have been cut short, and loads while a channel is busy. Every doubt is asked
// about (the window) or decided by the load policy (a script), and a refused file changes
// nothing.
#include <gtest/gtest.h>

#include <numeric>

#include "job/image_buffers.h"
#include "project/project_file.h"
#include "project/project_format.h"
#include "target_helpers.h"

namespace vexlon {
namespace {

std::vector<std::uint8_t> Ramp(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    std::iota(v.begin(), v.end(), std::uint8_t{1});
    return v;
}

// A part with 64 KB of main flash at 0 and a 1-KB data area, with one good file loaded.
struct FitFixture : test::TargetFixture {
    FitFixture() {
        test::SelectPart(*this, "LKS32MC088R8Tx");
        Load(dir.Write("good.hex", test::IntelHex(0x20, Ramp(8))));
        EXPECT_TRUE(h().images.imageLoaded);
        dialogs.boxes.clear();
    }
    void Load(const std::string& path) {
        dialogs.openAnswers.push_back(FileDialogResult{path, 5});
        SpdBtnLoadMoreClick(h());
    }
    bool Logged(const std::string& part) const {
        for (const std::string& line : host->log.NewestLines())
            if (line.find(part) != std::string::npos) return true;
        return false;
    }
};

struct DoubtCase {
    const char* what;
    const char* name;
    std::string content;
    LoadDoubt policy;
    std::optional<BoxAnswer> answer;  // when the operator is asked
    bool loaded;
    const char* says;  // in the question, or in the refusal
};

std::string CutHex() {
    std::string text = test::IntelHex(0x100, Ramp(40));
    return text.erase(text.rfind(':'));  // the end-of-file record is gone
}

std::string SrecCountEnd(bool dataAfterCount) {
    std::string text = test::SRecords(0x100, Ramp(4));
    text.erase(text.rfind('S'));  // the S7 end record is gone
    text += "S5030001FB\n";       // one data record before it
    if (dataAfterCount) text += test::SRecords(0x200, {9}).substr(0, 16) + "\n";
    return text;
}

TEST(FileFit, DoubtfulFilesAreAskedAboutOrDecidedByThePolicy) {
    const std::string half = test::SRecords(0xFFF0, Ramp(32));  // 16 bytes in, 16 beyond
    const DoubtCase cases[] = {
        {"outside, operator says No", "half.s19", half, LoadDoubt::kAsk, BoxAnswer::No, false,
         "16 of its 32 bytes lie outside"},
        {"outside, operator says Yes", "half.s19", half, LoadDoubt::kAsk, BoxAnswer::Yes, true,
         "0x0000FFF0..0x0001000F; the part's main flash is 0x00000000..0x0000FFFF"},
        {"outside, a script refuses", "half.s19", half, LoadDoubt::kRefuse, std::nullopt, false,
         "16 of its 32 bytes (0x0000FFF0..0x0001000F) lie outside the part's main flash "
         "(0x00000000..0x0000FFFF)"},
        {"outside, a script accepts", "half.s19", half, LoadDoubt::kAccept, std::nullopt, true,
         "16 bytes outside the part's main flash (0x00000000..0x0000FFFF) were left out"},
        {"cut HEX, operator says No", "cut.hex", CutHex(), LoadDoubt::kAsk, BoxAnswer::No, false,
         "ends at line 4 without an end-of-file record (type 01)"},
        {"cut HEX, operator says Yes", "cut.hex", CutHex(), LoadDoubt::kAsk, BoxAnswer::Yes, true,
         "ends at line 4 without an end-of-file record"},
        {"cut HEX, a script refuses", "cut.hex", CutHex(), LoadDoubt::kRefuse, std::nullopt, false,
         "the file ends at line 4 without an end-of-file record (type 01); it may have been cut"},
        {"S-record ending in its count", "count.s19", SrecCountEnd(false), LoadDoubt::kRefuse,
         std::nullopt, true, ""},
        {"S-record with data after its count", "after.s19", SrecCountEnd(true), LoadDoubt::kRefuse,
         std::nullopt, false, "ends at line 3 without an end record (S7, S8 or S9) or a count"},
    };
    for (const DoubtCase& c : cases) {
        SCOPED_TRACE(c.what);
        FitFixture fx;
        Host& h = fx.h();
        h.images.policy = {c.policy, c.policy};
        if (c.answer) fx.dialogs.answers.push_back(*c.answer);
        const ImageStore before = h.images;
        fx.Load(fx.dir.Write(c.name, c.content));

        // The operator is asked exactly when the policy says so; after a No, no second box.
        const bool asked = c.policy == LoadDoubt::kAsk;
        ASSERT_EQ(fx.dialogs.boxes.size(), asked || !c.loaded ? 1u : 0u);
        if (asked) {
            EXPECT_EQ(fx.dialogs.boxes[0].buttons, BoxButtons::YesNo);
            EXPECT_NE(fx.dialogs.boxes[0].text.find(c.says), std::string::npos)
                << fx.dialogs.boxes[0].text;
        } else if (*c.says) {
            EXPECT_TRUE(fx.Logged(c.says));
        }
        if (!c.loaded) {
            EXPECT_TRUE(h.images.image == before.image);
            EXPECT_EQ(h.images.fileHigh, before.fileHigh);
            EXPECT_TRUE(fx.Logged("was not loaded"));
            continue;
        }
        EXPECT_EQ(h.images.refusal, LoadRefusal::kNone);
        if (c.content == half) {
            // Only the bytes inside reach the image, and the report's range is theirs.
            EXPECT_EQ(h.images.image[0xFFF0], 1);
            EXPECT_EQ(h.images.image[0xFFFF], 16);
            EXPECT_EQ(h.images.image[0x10000], before.image[0x10000]);
            EXPECT_EQ(h.images.fileHigh, 0xFFFFu);
        }
    }
}

// A file with nothing inside the part's flash, and placements outside it, are refused naming the
// part's range, whatever the policy.
TEST(FileFit, NothingInsideTheMainFlashIsRefusedWithThePartsRange) {
    struct Case {
        const char* what;
        const char* name;
        std::string content;
        std::optional<std::string> placement;
        const char* says;
    } cases[] = {
        {"HEX above the flash", "far.hex", test::IntelHex(0x20000, Ramp(16)), std::nullopt,
         "its data (0x00020000..0x0002000F) lie outside the part's main flash "
         "(0x00000000..0x0000FFFF)"},
        {"binary placed beyond the flash", "a.bin", std::string(16, 'x'), "0x10000",
         "lies outside the part's main flash (0x00000000..0x0000FFFF)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FitFixture fx;
        fx.h().images.policy = {LoadDoubt::kAccept, LoadDoubt::kAccept};
        if (c.placement)
            fx.dialogs.modalScripts["FormOfsAddr"] = [&fx, &c](ModalForm&) {
                fx.h().formOfsAddr.EditOfsAddr.text = *c.placement;
                FormOfsAddrBitBtn1Click(fx.h());
            };
        fx.Load(fx.dir.Write(c.name, c.content));
        ASSERT_EQ(fx.dialogs.boxes.size(), 1u);
        EXPECT_EQ(fx.dialogs.boxes[0].icon, BoxIcon::Error);
        EXPECT_NE(fx.dialogs.boxes[0].text.find(c.says), std::string::npos)
            << fx.dialogs.boxes[0].text;
        EXPECT_EQ(fx.dialogs.boxes[0].text.find("0x003FFFFF"), std::string::npos);
    }
}

TEST(FileFit, ABinaryPlacementRoundedDownSaysSo) {
    FitFixture fx;
    fx.dialogs.modalScripts["FormOfsAddr"] = [&fx](ModalForm&) {
        fx.h().formOfsAddr.EditOfsAddr.text = "0x8001";
        FormOfsAddrBitBtn1Click(fx.h());
    };
    fx.Load(fx.dir.Write("a.bin", Ramp(4)));
    EXPECT_EQ(fx.h().images.image[0x8000], 1);
    EXPECT_TRUE(fx.Logged("The placement address 0x8001 was rounded down to 0x00008000"));
}

TEST(FileFit, ADataFileLargerThanTheDataAreaIsRefused) {
    FitFixture fx;
    const auto before = fx.h().images.nvm;
    fx.dialogs.openAnswers.push_back(
        FileDialogResult{fx.dir.Write("nvm.bin", std::vector<std::uint8_t>(2048, 0x12)), 5});
    LoadNVMDataFile1Click(fx.h());
    EXPECT_TRUE(fx.h().images.nvm == before);
    ASSERT_EQ(fx.dialogs.boxes.size(), 1u);
    EXPECT_NE(fx.dialogs.boxes[0].text.find(
                  "the file is 2048 bytes long, longer than the part's 1024-byte data area"),
              std::string::npos)
        << fx.dialogs.boxes[0].text;
}

// While a channel runs, its later blocks come from the image: no load of any kind may change it.
TEST(FileFit, NoLoadWhileAChannelIsBusy) {
    const std::function<void(FitFixture&, const std::string&)> loads[] = {
        [](FitFixture& fx, const std::string& p) {
            fx.dialogs.openAnswers.push_back(FileDialogResult{p, 5});
            FileOpenBtnClick(fx.h());
        },
        [](FitFixture& fx, const std::string& p) { fx.Load(p); },
        [](FitFixture& fx, const std::string& p) {
            fx.dialogs.openAnswers.push_back(FileDialogResult{p, 5});
            LoadNVMDataFile1Click(fx.h());
        },
        [](FitFixture& fx, const std::string& p) {
            EXPECT_EQ(LoadProject(fx.h(), p), kProjectRefusedBusy);
        },
    };
    for (std::size_t i = 0; i < std::size(loads); ++i) {
        SCOPED_TRACE(i);
        FitFixture fx;
        Host& h = fx.h();
        h.ch[2].Busy = 1;
        h.ch[5].Busy = 1;
        const ImageStore before = h.images;
        loads[i](fx, fx.dir.Write("new.hex", test::IntelHex(0x20, {0xEE})));
        EXPECT_TRUE(h.images.image == before.image);
        EXPECT_TRUE(h.images.nvm == before.nvm);
        EXPECT_TRUE(h.images.imageLoaded);
        EXPECT_EQ(h.images.refusal, LoadRefusal::kBusy);
        ASSERT_EQ(fx.dialogs.boxes.size(), 1u);
        EXPECT_NE(fx.dialogs.boxes[0].text.find("channel 2, 5 are busy"), std::string::npos)
            << fx.dialogs.boxes[0].text;
    }
}

}  // namespace
}  // namespace vexlon
