// A unit in off-line mode whose port no host reads loses its run reports, as a real unit's line
// does: a host that opens the port later does not receive, and count, reports of runs before.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include "cli_process.h"
#include "frames.h"
#include "sim_process.h"
#include "target/object_file.h"

namespace vexlon::test {
namespace {

// What arrives on the port within ms of opening it.
Bytes ReadAfterOpen(const std::string& port, int ms) {
    Bytes bytes;
    const int fd = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return bytes;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        std::uint8_t buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) bytes.insert(bytes.end(), buffer, buffer + n);
        QThread::msleep(2);
    }
    ::close(fd);
    return bytes;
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
    // A part is put into the socket every 100 ms once the unit runs by itself.
    SimProcess sim({"--units", "1", "--report-interval", "100"});
    ASSERT_TRUE(sim.Ready());
    const CliRun r = RunCli({"download", "--chip", "LKS32MC088R8Tx", "--file", hex, "--data-area",
                             "off", "--serial-table", QString::fromStdString(sim.TablePath())},
                            dir.path());
    ASSERT_TRUE(r.finished) << r.err;
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Some thirty runs while the port is closed.
    QThread::msleep(3000);
    // At most the report of the newest run may still wait (unread bytes are dropped every
    // 100 ms), and one more may be sent while the port is read; the runs before are gone.
    const Bytes first = ReadAfterOpen(sim.Units()[0].portName, 30);
    EXPECT_LE(ResultReports(first), 2) << first.size() << " bytes waiting";
    // The unit goes on, and a host that reads gets its runs as they come.
    const Bytes later = ReadAfterOpen(sim.Units()[0].portName, 1000);
    EXPECT_GE(ResultReports(later), 3);
    EXPECT_EQ(sim.Stop(), 0);
}

}  // namespace
}  // namespace vexlon::test
