// The last request of a run reaches every unit although the tool ends right behind it: a
// download's restart request is checked in the units' own records after vexlon-cli has exited.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <array>
#include <vector>

#include "cli_process.h"
#include "event_pump.h"
#include "sim_process.h"
#include "target/object_file.h"
#include "test_rounds.h"

namespace vexlon::test {
namespace {

constexpr int kUnits = 8;
constexpr int kRuns = Rounds(20, 5);

// How many restart requests each unit has taken, by the simulator's event log.
std::array<int, kUnits + 1> RestartsPerUnit(const QString& eventLog) {
    std::array<int, kUnits + 1> count{};
    QFile file(eventLog);
    if (!file.open(QIODevice::ReadOnly)) return count;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() != 3 || words[0] != "unit" || words[2] != "restart") continue;
        const int unit = words[1].toInt();
        if (unit >= 1 && unit <= kUnits) ++count[static_cast<std::size_t>(unit)];
    }
    return count;
}

bool AllReached(const std::array<int, kUnits + 1>& count, int runs) {
    for (int unit = 1; unit <= kUnits; ++unit)
        if (count[static_cast<std::size_t>(unit)] < runs) return false;
    return true;
}

TEST(CliClose, EveryUnitTakesTheRestartOfEachDownloadAfterTheToolHasEnded) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::vector<std::uint8_t> image(0x10000);
    for (std::size_t a = 0; a < image.size(); ++a)
        image[a] = static_cast<std::uint8_t>(a * 13 + (a >> 8));
    const QString hex = dir.filePath("image.hex");
    ASSERT_TRUE(SavInOffstBinaryToHexFileRT(hex.toStdString(), image.data(), 0, 0, 0xFFFF));
    const QString eventLog = dir.filePath("events.log");
    // No off-line runs of their own: the units only answer the host.
    SimProcess sim(
        {"--units", QString::number(kUnits), "--report-interval", "0", "--event-log", eventLog});
    ASSERT_TRUE(sim.Ready());

    for (int run = 1; run <= kRuns; ++run) {
        SCOPED_TRACE(run);
        const CliRun r =
            RunCli({"download", "--chip", "LKS32MC088R8Tx", "--file", hex, "--data-area", "off",
                    "--serial-table", QString::fromStdString(sim.TablePath())},
                   dir.path());
        ASSERT_TRUE(r.finished) << r.err;
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err.find("not yet written"), std::string::npos) << r.err;
        // The tool has ended; what it wrote is on its way through the terminals to the units.
        std::array<int, kUnits + 1> count{};
        QElapsedTimer clock;
        clock.start();
        while (!AllReached(count = RestartsPerUnit(eventLog), run) && clock.elapsed() < kDeadlineMs)
            QThread::msleep(10);
        for (int unit = 1; unit <= kUnits; ++unit)
            ASSERT_EQ(count[static_cast<std::size_t>(unit)], run) << "unit " << unit;
    }
    EXPECT_EQ(sim.Stop(), 0);
}

}  // namespace
}  // namespace vexlon::test
