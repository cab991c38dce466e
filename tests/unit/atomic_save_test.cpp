// A save that fails half-way (a full disk, a file-size limit) leaves the file it was to replace
// byte for byte as it was, and says so; a save that succeeds leaves no temporary file behind.
// Windows has no file-size limit to make a write fail half-way, so these run on POSIX systems.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "app/log_files.h"
#include "channel/run_report.h"
#include "core/atomic_file.h"
#include "file_size_limit.h"
#include "job/image_buffers.h"
#include "project/project_file.h"
#include "target_helpers.h"

namespace vexlon {
namespace {

using test::FileSizeLimit;

std::size_t FilesIn(const std::string& folder) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++n;
    return n;
}

struct SaveCase {
    const char* name;
    const char* file;
    // Saves into path with the fixture's host; returns whether the save says it succeeded.
    std::function<bool(test::TargetFixture&, const std::string& path)> save;
    // Whether the failure reached the operator (a box or a line).
    std::function<bool(test::TargetFixture&)> told;
};

void PrintTo(const SaveCase& c, std::ostream* os) {
    *os << c.name;
}

int LinesWith(const Host& h, const std::string& text) {
    int n = 0;
    for (const auto& line : h.log.NewestLines())
        n += line.find(text) != std::string::npos;
    return n;
}

bool AnyLine(const Host& h, const std::string& text) {
    return LinesWith(h, text) > 0;
}

bool AnyBox(const test::TargetFixture& fx) {
    return !fx.dialogs.boxes.empty();
}

// A host with a part, an image and a long information log.
void PrepareJob(test::TargetFixture& fx) {
    test::SelectPart(fx, "LKS32MC088R8Tx");
    Host& h = fx.h();
    for (std::size_t i = 0; i < 0x10000; ++i)
        h.images.image[i] = static_cast<std::uint8_t>(i * 7);
    h.images.imageLoaded = true;
    for (int i = 0; i < 2000; ++i)
        h.log.AddInfoLine("a line of the run that makes the log long enough " + std::to_string(i));
    fx.dialogs.boxes.clear();
}

const SaveCase kCases[] = {
    {"ProjectFile", "job.vxp",
     [](test::TargetFixture& fx, const std::string& path) {
         return SaveProject(fx.h(), path, fx.h().chip.modelCode);
     },
     [](test::TargetFixture& fx) { return AnyBox(fx) && AnyLine(fx.h(), "Cannot write"); }},
    {"LogSettings", "VarIruD.cfg",
     [](test::TargetFixture& fx, const std::string& path) {
         fx.h().startDirectory = std::filesystem::path(path).parent_path().string();
         fx.h().logCfg.RadioGrpCreat.itemIndex = 1;
         fx.h().logCfg.EditLogName.text = std::string(3000, 'x') + ".log";
         const int before = LinesWith(fx.h(), "Log settings not saved");
         WriteLogSettings(fx.h());
         return LinesWith(fx.h(), "Log settings not saved") == before;
     },
     [](test::TargetFixture& fx) { return AnyLine(fx.h(), "Log settings not saved"); }},
    {"CustomerLogOverwrite", "line.log",
     [](test::TargetFixture& fx, const std::string& path) {
         fx.h().logCfg.RadioGrpMod.itemIndex = 0;
         fx.h().logCfg.EditLogName.text = path;
         WriteCustomerLog(fx.h());
         return !AnyBox(fx);
     },
     AnyBox},
    {"ObjectFile", "image.hex",
     [](test::TargetFixture& fx, const std::string& path) {
         fx.dialogs.saveAnswers.push_back(FileDialogResult{path, 2});  // Intel HEX
         FileSaveBtnClick(fx.h());
         return !AnyBox(fx);
     },
     [](test::TargetFixture& fx) { return AnyBox(fx) && AnyLine(fx.h(), "was not saved"); }},
};

class AtomicSave : public ::testing::TestWithParam<SaveCase> {};

TEST_P(AtomicSave, AFailedSaveKeepsTheOldFileAndIsReported) {
    const SaveCase& c = GetParam();
    test::TargetFixture fx;
    PrepareJob(fx);
    const std::string path = fx.dir.PathOf(c.file);
    const std::string old(900, 'O');
    test::WriteFileBytes(path, old);
    {
        // Room for the old file's size, not for the new one.
        FileSizeLimit limit(1000);
        EXPECT_FALSE(c.save(fx, path));
    }
    EXPECT_EQ(test::ReadFileBytes(path), old);
    EXPECT_TRUE(c.told(fx));
    EXPECT_EQ(FilesIn(fx.dir.Path()), 1u);  // no temporary file left behind

    fx.dialogs.boxes.clear();
    EXPECT_TRUE(c.save(fx, path));
    EXPECT_NE(test::ReadFileBytes(path), old);
    EXPECT_GT(std::filesystem::file_size(path), 1000u);
    EXPECT_EQ(FilesIn(fx.dir.Path()), 1u);
}

INSTANTIATE_TEST_SUITE_P(Files, AtomicSave, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(AtomicFile, NamesTheFileWhenItsFolderCannotBeWritten) {
    test::TempDir dir;
    std::string error;
    EXPECT_FALSE(SaveFileAtomically(dir / "missing/x.bin", "abc", &error));
    EXPECT_NE(error.find("x.bin"), std::string::npos) << error;
    EXPECT_TRUE(SaveFileAtomically(dir / "x.bin", "abc", &error));
    EXPECT_EQ(test::ReadFileBytes(dir / "x.bin"), "abc");
}

}  // namespace
}  // namespace vexlon
#endif
