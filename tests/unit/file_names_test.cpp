// File names and text files as the operating system sees them: names outside ASCII reach the
// file system as the names the user typed, folders are joined with the system's separator, and
// text files have the same bytes on every system.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/file_path.h"
#include "core/text_file.h"
#include "target/objfile_io.h"
#include "temp_dir.h"

namespace vexlon {
namespace {

// The names in the folder, as UTF-8.
std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(PathFromUtf8(folder)))
        names.push_back(Utf8FromPath(entry.path().filename()));
    return names;
}

class FileNames : public ::testing::TestWithParam<const char*> {};

// Each name is written as a text file and as a whole file, must show in the folder under that
// very name and read back. On Windows a name passed to the standard library as a narrow string
// is taken in the system's code page, which turns these into other names or none at all.
TEST_P(FileNames, ReachTheFileSystemUnchanged) {
    const test::TempDir dir;
    const std::string name = GetParam();
    const std::string textPath = JoinPath(dir.Path(), name + ".log");
    ASSERT_TRUE(WriteTextLines(textPath, {"芯片查空......", "OK"}, TextWriteMode::Replace));
    ASSERT_TRUE(WriteTextLines(textPath, {"more"}, TextWriteMode::Append));
    const std::string wholePath = JoinPath(dir.Path(), name + ".hex");
    std::string error;
    ASSERT_TRUE(objfile::WriteWholeFile(wholePath, ":00000001FF\r\n", &error)) << error;

    std::vector<std::string> names = NamesIn(dir.Path());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{name + ".hex", name + ".log"}));

    std::vector<std::string> lines;
    ASSERT_TRUE(ReadTextLines(textPath, lines, &error)) << error;
    EXPECT_EQ(lines, (std::vector<std::string>{"芯片查空......", "OK", "more"}));
    std::string contents;
    ASSERT_EQ(objfile::ReadWholeFile(wholePath, 1024, &contents, &error), objfile::ReadStatus::kOk)
        << error;
    EXPECT_EQ(contents, ":00000001FF\r\n");
}

INSTANTIATE_TEST_SUITE_P(Names, FileNames,
                         ::testing::Values("plain", "with blanks", "日志 2024", "Größe ñ é",
                                           "mixed 日志 ü"),
                         [](const auto& p) { return "Name" + std::to_string(p.index); });

// The same bytes on every system: UTF-8 as the program keeps its texts, CR LF after each line,
// and no LF made CR LF a second time by a text-mode stream on Windows.
TEST(TextFiles, HaveTheSameBytesOnEverySystem) {
    const test::TempDir dir;
    const std::string path = dir / "log.txt";
    ASSERT_TRUE(WriteTextLines(path, {"> 09:30:15 芯片查空", "", "x"}, TextWriteMode::Replace));
    EXPECT_EQ(test::ReadFileBytes(path),
              "> 09:30:15 \xe8\x8a\xaf\xe7\x89\x87\xe6\x9f\xa5\xe7\xa9\xba"
              "\r\n\r\nx\r\n");
    // Files from elsewhere may end their lines with LF alone, or lack the last line end.
    test::WriteFileBytes(path, "a\r\nb\nc");
    std::vector<std::string> lines;
    ASSERT_TRUE(ReadTextLines(path, lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "c"}));
}

// Windows joins with a backslash, on purpose: the result log's folder and the run logs in it
// are shown to the user and handed to Windows programs. Either system's separator in the
// folder given is kept as it is.
TEST(JoinPath, UsesTheSystemsSeparator) {
#ifdef _WIN32
    EXPECT_EQ(JoinPath("C:\\line 3", "RNQxLogS"), "C:\\line 3\\RNQxLogS");
    EXPECT_EQ(JoinPath("C:\\line 3\\", "a.log"), "C:\\line 3\\a.log");
    EXPECT_EQ(JoinPath("D:/logs", "a.log"), "D:/logs\\a.log");
#else
    EXPECT_EQ(JoinPath("/srv/line 3", "RNQxLogS"), "/srv/line 3/RNQxLogS");
    EXPECT_EQ(JoinPath("/srv/line 3/", "a.log"), "/srv/line 3/a.log");
#endif
    EXPECT_EQ(JoinPath("", "a.log"), "a.log");
    EXPECT_EQ(JoinPath("日志", "a.log"), Utf8FromPath(PathFromUtf8("日志") / "a.log"));
}

}  // namespace
}  // namespace vexlon
