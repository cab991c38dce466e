// The texts of a project file reach the logs: a line break in one must not start a line there
// that a reader takes for the program's own. The file still opens and runs.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "fakes.h"
#include "project/project_format.h"

namespace vexlon::test {
namespace {

constexpr const char* kInjected = "INJECTED";

std::vector<std::uint8_t> ReadBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = f.readAll();
    return {bytes.begin(), bytes.end()};
}

// Every line of the text (LF ends a line, as a terminal and a line reader see it) that begins,
// after a CR, with the injected word.
int InjectedLines(const std::string& text) {
    int n = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line[0] == '\r') line.erase(0, 1);
        n += line.rfind(kInjected, 0) == 0 ? 1 : 0;
        start = end + 1;
    }
    return n;
}

std::string RunLogIn(const QString& folder) {
    std::string all;
    for (const QString& name : QDir(folder).entryList({"RNQx_*.log"}, QDir::Files)) {
        const std::vector<std::uint8_t> bytes = ReadBytes(folder + "/" + name);
        all.append(bytes.begin(), bytes.end());
    }
    return all;
}

TEST_F(Cli, ProjectTextsCannotStartLinesInTheLogs) {
    const QString image = WriteImage("image.hex");
    const CliRun saved = Run({"--chip", kPart, "--file", image, "--save-project", "job.vxp"});
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    ProjectRecord job;
    const std::vector<std::uint8_t> file = ReadBytes(File("job.vxp"));
    ASSERT_EQ(DecodeProject(file.data(), file.size(), job), kProjectOk);

    // The part name reaches the information log; the product name, today, only the units and
    // the window's status bar, but it must not start a line should it ever be logged.
    const std::string injected = std::string("\r\n") + kInjected;
    job.partName = "LKS" + injected;
    job.productName = "image.hex" + injected + " line";
    FakeRandom random;
    const std::vector<std::uint8_t> bytes = EncodeProject(job, random);
    ASSERT_TRUE(WriteFile("texts.vxp", QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                                  static_cast<qsizetype>(bytes.size()))));

    StartSim({"--units", "1"});
    const CliRun r = Run({"blank-check", "--project", "texts.vxp", "--log-dir", "logs"});
    ASSERT_TRUE(r.finished) << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string runLog = RunLogIn(File("logs"));
    ASSERT_FALSE(runLog.empty());
    for (const std::string* text : {&r.out, &runLog}) {
        EXPECT_EQ(InjectedLines(*text), 0) << *text;
        EXPECT_TRUE(Has(*text, "Chip \"LKS\\r\\nINJECTED\" has been selected!")) << *text;
    }
}

}  // namespace
}  // namespace vexlon::test
