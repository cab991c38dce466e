// The Qt serial port over a pseudo-terminal that the test plays the device on.
#include "platform/qt_serial_port.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <numeric>

#include "event_pump.h"
#include "test_pty.h"

namespace vexlon::test {
namespace {

class QtSerialPortTest : public ::testing::Test {
  protected:
    TestPty pty;
    QtSerialPort port;
    Bytes received;
    int receiveErrors = 0;
    int hangups = 0;
    std::vector<std::string> diagnostics;
    std::vector<std::string> information;

    void SetUp() override {
        port.SetEvents({[this](const std::uint8_t* d, std::size_t n) {
                            received.insert(received.end(), d, d + n);
                        },
                        [this] { ++receiveErrors; }, [this] { ++hangups; },
                        [this](const std::string& text) { diagnostics.push_back(text); },
                        [this](const std::string& text) { information.push_back(text); }});
        port.SetName(pty.Path());
    }
};

TEST_F(QtSerialPortTest, OpensWithTheLineSettingsAndCarriesEveryByteValueBothWays) {
    ASSERT_TRUE(port.Open());
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(port.Name(), pty.Path());
    const termios t = pty.Attributes();
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B1000000));
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_TRUE(t.c_cflag & CSTOPB);
    EXPECT_FALSE(t.c_cflag & (PARENB | CRTSCTS));
    EXPECT_FALSE(t.c_iflag & (IXON | IXOFF | ICRNL | INLCR | ISTRIP));
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO));
    // A pseudo-terminal has no modem lines; that is reported, and the port is open all the same.
    ASSERT_EQ(diagnostics.size(), 2u);
    EXPECT_NE(diagnostics[0].find("DTR off not applied"), std::string::npos);
    // Nor is it a USB adapter with a latency timer to advise on.
    EXPECT_TRUE(information.empty());

    Bytes all(256);
    std::iota(all.begin(), all.end(), 0);
    ASSERT_TRUE(port.Write(all.data(), all.size()));
    EXPECT_EQ(pty.Receive(all.size()), all);
    pty.Send(all);
    EXPECT_TRUE(PumpUntil([&] { return received.size() >= all.size(); }));
    EXPECT_EQ(received, all);
}

// A serial device is held to every line setting: one it refuses keeps the port closed, named
// with the setting, where a pseudo-terminal is used without its modem lines.
TEST_F(QtSerialPortTest, ADeviceThatRefusesASettingIsNotUsed) {
    port.SetPseudoTerminalTolerance(false);
    EXPECT_FALSE(port.Open());
    EXPECT_FALSE(port.IsOpen());
    ASSERT_EQ(information.size(), 2u);
    EXPECT_EQ(information[0].rfind("Port " + pty.Path() + " refused DTR off (", 0), 0u)
        << information[0];
    EXPECT_NE(information[0].find("and is not used!"), std::string::npos);
    EXPECT_EQ(information[1].rfind("Port " + pty.Path() + " refused RTS off (", 0), 0u);
    EXPECT_TRUE(diagnostics.empty());
    const std::uint8_t byte = 0x55;
    EXPECT_FALSE(port.Write(&byte, 1));
    EXPECT_TRUE(pty.Receive(1, 100).empty());

    port.SetPseudoTerminalTolerance(true);
    information.clear();
    EXPECT_TRUE(port.Open());
    EXPECT_TRUE(information.empty());
    EXPECT_EQ(diagnostics.size(), 2u);
}

// What was written just before the close reaches the device when it is written out first.
TEST_F(QtSerialPortTest, WriteOutSendsWhatIsQueuedBeforeTheClose) {
    ASSERT_TRUE(port.Open());
    Bytes bytes(3000);
    std::iota(bytes.begin(), bytes.end(), 0);
    ASSERT_TRUE(port.Write(bytes.data(), bytes.size()));
    EXPECT_TRUE(port.WriteOut(200));
    port.Close();
    EXPECT_EQ(pty.Receive(bytes.size()), bytes);
}

// A device that takes nothing more: the close does not wait, and says how much it left behind.
TEST_F(QtSerialPortTest, CloseNamesTheBytesItCouldNotWriteOut) {
    ASSERT_TRUE(port.Open());
    // Far more than a terminal's buffer holds while nobody reads the other side.
    Bytes bytes(1 << 20);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + (i >> 9));
    ASSERT_TRUE(port.Write(bytes.data(), bytes.size()));
    ::testing::internal::CaptureStderr();
    port.Close();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(port.IsOpen());
    const std::string front = "port " + pty.Path() + " closed with ";
    const auto at = said.find(front);
    ASSERT_NE(at, std::string::npos) << said;
    const std::string rest = said.substr(at + front.size());
    const long long unsent = std::stoll(rest);
    EXPECT_EQ(rest, std::to_string(unsent) + " bytes not yet written\n");
    EXPECT_GT(unsent, 0);
    EXPECT_LT(unsent, static_cast<long long>(bytes.size()));
    // What did get through is the front of what was written, in order.
    const Bytes through = pty.Receive(bytes.size(), 200);
    ASSERT_LE(through.size(), bytes.size());
    EXPECT_TRUE(std::equal(through.begin(), through.end(), bytes.begin()));
}

TEST_F(QtSerialPortTest, WriteSendsNothingWhenClosedAndOpenFailsForAMissingDevice) {
    const std::uint8_t byte = 0x55;
    EXPECT_FALSE(port.Write(&byte, 1));
    ASSERT_TRUE(port.Open());
    port.Close();
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(port.Write(&byte, 1));
    EXPECT_TRUE(pty.Receive(1, 100).empty());

    QtSerialPort missing;
    missing.SetName(pty.Path() + "-missing");
    EXPECT_FALSE(missing.Open());
    EXPECT_FALSE(missing.IsOpen());
}

TEST_F(QtSerialPortTest, DeviceGoingAwayGivesOneHangupAndNoErrors) {
    ASSERT_TRUE(port.Open());
    pty.Send({1, 2, 3});
    ASSERT_TRUE(PumpUntil([&] { return received.size() == 3; }));
    pty.CloseMaster();
    EXPECT_TRUE(PumpUntil([&] { return hangups > 0; }));
    PumpFor(100);  // a storm of read errors would arrive meanwhile
    EXPECT_EQ(hangups, 1);
    EXPECT_EQ(receiveErrors, 0);
    EXPECT_FALSE(port.IsOpen());
    const std::uint8_t byte = 0;
    EXPECT_FALSE(port.Write(&byte, 1));
}

// A reply handler may wait in a message box; its port keeps delivering meanwhile (the core
// queues those bytes until the handler returns).
TEST_F(QtSerialPortTest, BytesKeepComingWhileAHandlerRunsANestedEventLoop) {
    bool inHandler = false;
    bool deliveredWhileWaiting = false;
    port.SetEvents({[&](const std::uint8_t* d, std::size_t n) {
                        if (inHandler) deliveredWhileWaiting = true;
                        received.insert(received.end(), d, d + n);
                        if (received.size() != 1) return;
                        inHandler = true;
                        pty.Send({2});
                        PumpUntil([&] { return received.size() == 2; }, 2000);
                        inHandler = false;
                    },
                    {},
                    {},
                    {},
                    {}});
    ASSERT_TRUE(port.Open());
    pty.Send({1});
    EXPECT_TRUE(PumpUntil([&] { return received.size() == 2; }));
    EXPECT_TRUE(deliveredWhileWaiting);
    EXPECT_EQ(received, (Bytes{1, 2}));
}

}  // namespace
}  // namespace vexlon::test
