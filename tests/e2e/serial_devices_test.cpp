// The device list: this machine's serial ports (from a stand-in for /sys/class/tty), the serial
// device table, and the exclusive test-open.
#include "platform/qt_serial_devices.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "port_holder.h"
#include "qt_host.h"
#include "test_pty.h"

namespace vexlon::test {
namespace {

// Makes folder/tty/device/driver point at a driver folder named driver ("" : no driver link).
void AddTty(const QString& root, const QString& tty, const QString& driver) {
    QDir(root).mkpath("class/" + tty + "/device");
    if (driver.isEmpty()) return;
    QDir(root).mkpath("drivers/" + driver);
    QFile::link(root + "/drivers/" + driver, root + "/class/" + tty + "/device/driver");
}

TEST(QtSerialDevices, LinuxPortsWithADriverAreListedAndFtdiPortsNamedAsVcp) {
    QTemporaryDir sys;
    AddTty(sys.path(), "ttyUSB12", "ftdi_sio");
    AddTty(sys.path(), "ttyUSB0", "ftdi_sio");
    AddTty(sys.path(), "ttyACM0", "cdc_acm");
    AddTty(sys.path(), "ttyS0", "");        // a legacy port slot with no hardware
    QDir(sys.path()).mkpath("class/tty0");  // a console, no device
    QtSerialDevices devices;
    devices.SetTablePath({});
    devices.SetTtyClassFolder(sys.path() + "/class");
    const std::vector<SerialDevice> expected{{"\\Device\\ttyACM0", "/dev/ttyACM0"},
                                             {"\\Device\\VCP0", "/dev/ttyUSB0"},
                                             {"\\Device\\VCP12", "/dev/ttyUSB12"}};
    EXPECT_EQ(devices.List(), expected);
}

TEST(QtSerialDevices, TableFromEnvironmentOrSetterWithBadLinesReported) {
    QTemporaryDir dir;
    const std::string table =
        WriteTable(dir.path().toStdString(),
                   {"# units", "\\Device\\VCP0=/dev/pts/7", "junk", "\\Device\\VCP1=/dev/pts/8"});
    qputenv("VEXLON_SERIAL_TABLE", QByteArray::fromStdString(table));
    QtSerialDevices devices;
    qunsetenv("VEXLON_SERIAL_TABLE");
    devices.SetTtyClassFolder({});
    std::vector<std::string> errors;
    devices.onTableError = [&](const std::string& e) { errors.push_back(e); };
    const std::vector<SerialDevice> expected{{"\\Device\\VCP0", "/dev/pts/7"},
                                             {"\\Device\\VCP1", "/dev/pts/8"}};
    EXPECT_EQ(devices.List(), expected);
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "serial device table line 3: no '=' between device name and port path"}));

    errors.clear();
    devices.SetTablePath(table + ".missing");
    EXPECT_TRUE(devices.List().empty());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("serial device table " + table + ".missing: ", 0), 0u);
}

TEST(QtSerialDevices, TestOpenFailsWhileAnotherProcessHoldsThePort) {
    TestPty free;
    TestPty held;
    QtSerialDevices devices;
    EXPECT_TRUE(devices.TestOpen(free.Path()));
    EXPECT_TRUE(devices.TestOpen(free.Path()));  // the test-open let it go again
    {
        PortHolder holder(held.Path());
        ASSERT_TRUE(holder.Holding());
        EXPECT_FALSE(devices.TestOpen(held.Path()));
    }
    EXPECT_TRUE(devices.TestOpen(held.Path()));
    EXPECT_FALSE(devices.TestOpen(free.Path() + "-missing"));
}

}  // namespace
}  // namespace vexlon::test
