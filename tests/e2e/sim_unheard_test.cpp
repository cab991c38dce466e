// A unit in off-line mode whose port no host reads loses its run reports, as a real unit's line
// does: a host that opens the port later does not receive, and count, reports of runs before.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include "cli_process.h"
#include "event_pump.h"
#include "frames.h"
#include "sim_process.h"
#include "target/object_file.h"

namespace vexlon::test {
namespace {

// What waits on the port the moment it is opened: read until nothing more is there.
Bytes DrainOnOpen(int fd) {
    Bytes bytes;
    for (;;) {
        std::uint8_t buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return bytes;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
}

int ResultReports(const Bytes& stream) {
    int n = 0;
    for (const Bytes& p : Unframe(stream))
        n += p.size() >= 8 && p[0] == 0xFD && p[1] == 0xF0;
    return n;
}

TEST(SimUnheard, ReportsThatNoHostReadsAreDropped) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::vector<std::uint8_t> image(0x10000, 0x5A);
    const QString hex = dir.filePath("image.hex");
    ASSERT_TRUE(SavInOffstBinaryToHexFileRT(hex.toStdString(), image.data(), 0, 0, 0xFFFF));
    // A part is put into the socket every 100 ms once the download has restarted the unit.
    SimProcess sim({"--units", "1", "--report-interval", "100", "--parts-after-download"});
    ASSERT_TRUE(sim.Ready());
    const CliRun r = RunCli({"download", "--chip", "LKS32MC088R8Tx", "--file", hex, "--data-area",
                             "off", "--serial-table", QString::fromStdString(sim.TablePath())},
                            dir.path());
    ASSERT_TRUE(r.finished) << r.err;
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Some thirty runs while the port is closed.
    QThread::msleep(3000);
    // Only the reports of the newest runs may still wait (unread bytes are dropped every
    // 100 ms; on a busy machine the drop and the runs' timers may fire a few runs apart), and one
    // more may be sent while the port is read; the thirty or so runs before are gone.
    const int fd = ::open(sim.Units()[0].portName.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    const Bytes first = DrainOnOpen(fd);
    EXPECT_LE(ResultReports(first), 5) << first.size() << " bytes waiting";
    // The unit goes on, and a host that reads gets its runs as they come.
    Bytes later;
    QElapsedTimer clock;
    clock.start();
    while (ResultReports(later) < 3 && clock.elapsed() < kDeadlineMs) {
        const Bytes more = DrainOnOpen(fd);
        later.insert(later.end(), more.begin(), more.end());
        QThread::msleep(5);
    }
    ::close(fd);
    EXPECT_GE(ResultReports(later), 3);
    EXPECT_EQ(sim.Stop(), 0);
}

}  // namespace
}  // namespace vexlon::test
