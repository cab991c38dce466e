// The Linux side of the adapter's low-latency request against a sysfs tree of the test's own:
// the driver and the latency timer of the tty a port name leads to, through symbolic links.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/low_latency.h"

#ifdef __linux__

namespace vexlon::test {
namespace {

// sys/class/TTY/device/driver -> sys/drivers/DRIVER, with the latency timer's file when given,
// and the device node dev/TTY (an empty file).
void AddTty(const QString& root, const QString& tty, const QString& driver, const char* timer) {
    QDir(root).mkpath("sys/drivers/" + driver);
    QDir(root).mkpath("sys/class/" + tty + "/device");
    QDir(root).mkpath("dev");
    QFile::link(root + "/sys/drivers/" + driver, root + "/sys/class/" + tty + "/device/driver");
    if (timer) {
        QFile file(root + "/sys/class/" + tty + "/device/latency_timer");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(timer);
    }
    QFile node(root + "/dev/" + tty);
    ASSERT_TRUE(node.open(QIODevice::WriteOnly));
}

TEST(SerialDescriptors, DriverAndLatencyTimerOfThePortsTty) {
    QTemporaryDir dir;
    const QString root = dir.path();
    AddTty(root, "ttyUSB3", "ftdi_sio", "16\n");
    AddTty(root, "ttyACM0", "cdc_acm", nullptr);
    AddTty(root, "ttyUSB4", "ftdi_sio", "soon");
    QDir(root).mkpath("dev/serial/by-id");
    QFile::link(root + "/dev/ttyUSB3", root + "/dev/serial/by-id/usb-FTDI_Unit_7-port0");
    const auto calls = SystemSerialDescriptors((root + "/sys/class").toStdString());

    const struct {
        const char* port;
        const char* driver;
        int timerMs;
    } cases[] = {
        {"/dev/ttyUSB3", "ftdi_sio", 16},
        {"/dev/serial/by-id/usb-FTDI_Unit_7-port0", "ftdi_sio", 16},
        {"/dev/ttyACM0", "cdc_acm", -1},
        {"/dev/ttyUSB4", "ftdi_sio", -1},  // a timer that is not a number is not known
        {"/dev/ttyUSB9", "", -1},          // no such port
    };
    for (const auto& c : cases) {
        const std::string port = (root + c.port).toStdString();
        EXPECT_EQ(calls->Driver(port), c.driver) << c.port;
        EXPECT_EQ(calls->LatencyTimerMs(port), c.timerMs) << c.port;
    }
}

}  // namespace
}  // namespace vexlon::test

#endif
