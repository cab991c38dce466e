// Whole runs through the simulator's model of a USB serial adapter with a slow latency timer:
// replies reach the host in 62-byte packets and their tails only when the timer expires, and
// every byte must still arrive, in order, on every channel at once.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "cli_process.h"
#include "sim_process.h"
#include "target/object_file.h"

namespace vexlon::test {
namespace {

constexpr const char* kPart = "LKS32MC088R8Tx";  // 64 KB of main flash at address 0

TEST(AdapterLatency, AutoOnEightUnitsSucceedsWithTheDefaultSixteenMilliseconds) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Every byte value, so escapes fall on packet boundaries too.
    std::vector<std::uint8_t> image(0x10000);
    for (std::size_t a = 0; a < image.size(); ++a)
        image[a] = static_cast<std::uint8_t>(a ^ (a >> 8));
    const QString file = dir.filePath("image.hex");
    ASSERT_TRUE(SavInOffstBinaryToHexFileRT(file.toStdString(), image.data(), 0, 0, 0xFFFF));

    SimProcess sim({"--units", "8", "--latency-timer", "16"});
    ASSERT_TRUE(sim.Ready());
    const CliRun r = RunCli({"auto", "--chip", kPart, "--file", file, "--json", "--serial-table",
                             QString::fromStdString(sim.TablePath())},
                            dir.path(), 60000);
    ASSERT_TRUE(r.finished) << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.err;
    for (int unit = 1; unit <= 8; ++unit) {
        const QJsonObject c = ChannelByDevice(r.json, "\\Device\\VCP" + QString::number(unit - 1));
        EXPECT_EQ(c["result"].toString(), "ok") << unit << r.out;
    }
    EXPECT_EQ(r.json["totals"].toObject()["onlineCounter"].toInt(), 8);

    // The simulator ran the adapter model and ends cleanly.
    EXPECT_EQ(sim.Stop(), 0);
    const std::string out = sim.Output();
    EXPECT_NE(out.find("62-byte packets, with a 16-ms latency timer"), std::string::npos) << out;
}

}  // namespace
}  // namespace vexlon::test
