// The device list: this machine's serial ports (from a stand-in for /sys/class/tty), the serial
// device table, and the exclusive test-open.
#include "platform/qt_serial_devices.h"

#include "platform/socket_id.h"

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

// A stand-in for sysfs as a USB adapter shows there: the tty's device is the port of a USB
// interface of a USB device, which has the serial number.
struct UsbAdapter {
    const char* tty;
    const char* usbDevice;  // "1-1.2"
    const char* serial;     // nullptr: the device reports none
    int interfaces;
    int interface;
};

void AddUsbTty(const QString& root, const UsbAdapter& a) {
    const QString device = root + "/devices/usb1/" + a.usbDevice;
    const QString port =
        device + "/" + a.usbDevice + ":1." + QString::number(a.interface) + "/" + a.tty;
    QDir(root).mkpath(port);
    QDir(root).mkpath("class/" + QString(a.tty));
    QDir(root).mkpath("drivers/ftdi_sio");
    QFile::link(root + "/drivers/ftdi_sio", port + "/driver");
    QFile::link(port, root + "/class/" + a.tty + "/device");
    auto write = [](const QString& path, const QByteArray& text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write(device + "/idVendor", "0403\n");
    write(device + "/bNumInterfaces", " " + QByteArray::number(a.interfaces) + "\n");
    write(port + "/../bInterfaceNumber", QByteArray::number(a.interface).rightJustified(2, '0'));
    if (a.serial) write(device + "/serial", QByteArray(a.serial) + "\n");
}

// The socket of each port: the adapter's serial number (with the interface on an adapter of
// several ports, which share one), else udev's link by physical path, else nothing, and the
// list falls back to the port's name.
TEST(QtSerialDevices, SocketsAreSerialNumbersThenPhysicalPathsThenPortNames) {
    QTemporaryDir sys;
    const QString root = sys.path();
    const std::vector<UsbAdapter> adapters = {
        {"ttyUSB0", "1-1", "A50285BI", 1, 0},
        {"ttyUSB1", "1-2", "FT4XQ7", 4, 0},
        {"ttyUSB2", "1-2", "FT4XQ7", 4, 2},
        {"ttyUSB3", "1-3", nullptr, 1, 0},    // no serial number: its path
        {"ttyUSB4", "1-4", "  \x01 ", 1, 0},  // not a serial number worth the name
        {"ttyUSB5", "1-5", nullptr, 1, 0},    // neither
    };
    for (const UsbAdapter& a : adapters)
        AddUsbTty(root, a);
    QDir(root).mkpath("dev");
    QDir(root).mkpath("by-path");
    for (const char* tty : {"ttyUSB3", "ttyUSB4", "ttyUSB0"}) {
        QFile(root + "/dev/" + tty).open(QIODevice::WriteOnly);
        QFile::link(root + "/dev/" + tty, root + "/by-path/pci-0000:00:14.0-usb-0:" +
                                              QString(tty).right(1) + ":1.0-port0");
    }
    const SocketFolders where{(root + "/class").toStdString(), (root + "/by-path").toStdString()};
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"ttyUSB0", "A50285BI"},
        {"ttyUSB1", "FT4XQ7-if00"},
        {"ttyUSB2", "FT4XQ7-if02"},
        {"ttyUSB3", "pci-0000:00:14.0-usb-0:3:1.0-port0"},
        {"ttyUSB4", "pci-0000:00:14.0-usb-0:4:1.0-port0"},
        {"ttyUSB5", ""},
        {"ttyUSB9", ""},  // no such port
    };
    for (const auto& [tty, socket] : expected)
        EXPECT_EQ(SocketOfTty(where, tty), socket) << tty;

    QtSerialDevices devices;
    devices.SetTablePath({});
    devices.SetTtyClassFolder(root + "/class");
    devices.SetByPathFolder(root + "/by-path");
    const std::vector<SerialDevice> listed = devices.List();
    ASSERT_EQ(listed.size(), 6u);
    EXPECT_EQ(listed[0].socket, "A50285BI");
    EXPECT_EQ(SocketName(listed[5]), "/dev/ttyUSB5");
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
