// The low-latency request to a USB serial adapter's driver, over a fake descriptor layer that
// keeps one serial_struct per descriptor and can refuse the set call; and the advice of a run
// whose adapters' timers the operator must set (Windows).
#include "platform/low_latency.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#ifdef __linux__
#include <linux/serial.h>

#include <cerrno>
#include <map>
#include <memory>

namespace vexlon::test {
namespace {

constexpr int kFd = 7;
constexpr int kOtherFlags = ASYNC_SKIP_TEST | ASYNC_SPD_HI;

struct FakeDevice {
    std::string driver = "ftdi_sio";
    int latencyTimerMs = 16;
    int setError = 0;       // the errno of a refused set call; 0: taken
    bool keepsFlag = true;  // false: the driver takes the call and drops the flag
    serial_struct info{};
    int sets = 0;
};

class FakeDescriptors final : public SerialDescriptors {
  public:
    explicit FakeDescriptors(FakeDevice& device) : device_(device) {}

    int GetSerial(int fd, serial_struct& info) override {
        if (fd != kFd) return EBADF;
        info = device_.info;
        return 0;
    }
    int SetSerial(int fd, const serial_struct& info) override {
        if (fd != kFd) return EBADF;
        ++device_.sets;
        if (device_.setError != 0) return device_.setError;
        device_.info = info;
        if (!device_.keepsFlag) device_.info.flags &= ~ASYNC_LOW_LATENCY;
        return 0;
    }
    std::string Driver(const std::string&) override { return device_.driver; }
    int LatencyTimerMs(const std::string&) override { return device_.latencyTimerMs; }

  private:
    FakeDevice& device_;
};

class LowLatency : public ::testing::Test {
  protected:
    void SetUp() override { device.info.flags = kOtherFlags; }
    AdapterLatency& Adapter() {
        if (!adapter)
            adapter = std::make_unique<AdapterLatency>(std::make_unique<FakeDescriptors>(device));
        return *adapter;
    }
    bool LowLatencySet() const { return (device.info.flags & ASYNC_LOW_LATENCY) != 0; }

    FakeDevice device;
    std::unique_ptr<AdapterLatency> adapter;
};

TEST_F(LowLatency, SetWhileOpenAndGivenBackOnCloseWithTheOtherFlagsKept) {
    EXPECT_EQ(Adapter().Opened("/dev/ttyUSB0", kFd), "");
    EXPECT_TRUE(LowLatencySet());
    EXPECT_EQ(device.info.flags & kOtherFlags, kOtherFlags);
    Adapter().Closing();
    EXPECT_EQ(device.info.flags, kOtherFlags);
    // A second close owes nothing.
    const int sets = device.sets;
    Adapter().Closing();
    EXPECT_EQ(device.sets, sets);
    // Every open asks again.
    EXPECT_EQ(Adapter().Opened("/dev/ttyUSB0", kFd), "");
    EXPECT_TRUE(LowLatencySet());
}

TEST_F(LowLatency, AFlagThatWasAlreadySetIsLeftAsItWas) {
    device.info.flags |= ASYNC_LOW_LATENCY;
    EXPECT_EQ(Adapter().Opened("/dev/ttyUSB0", kFd), "");
    Adapter().Closing();
    EXPECT_TRUE(LowLatencySet());
    EXPECT_EQ(device.sets, 0);
}

TEST_F(LowLatency, OtherDevicesAreNotAsked) {
    for (const char* driver : {"", "pl2303", "cp210x"}) {
        device.driver = driver;
        EXPECT_EQ(Adapter().Opened("/dev/pts/3", kFd), "") << driver;
        Adapter().Closing();
        EXPECT_EQ(device.sets, 0) << driver;
        EXPECT_EQ(device.info.flags, kOtherFlags) << driver;
    }
}

TEST_F(LowLatency, ARefusalGivesOneInformationLineWithTheUdevRule) {
    struct Case {
        const char* name;
        int setError;
        bool keepsFlag;
        const char* reason;
    };
    const Case cases[] = {
        {"refused", EPERM, true, "Operation not permitted"},
        {"dropped", 0, false, "the flag was not kept"},
    };
    for (const Case& c : cases) {
        FakeDevice d;
        d.setError = c.setError;
        d.keepsFlag = c.keepsFlag;
        AdapterLatency refusing(std::make_unique<FakeDescriptors>(d));
        const std::string line = refusing.Opened("/dev/ttyUSB2", kFd);
        EXPECT_NE(line.find("/dev/ttyUSB2"), std::string::npos) << c.name << ": " << line;
        EXPECT_NE(line.find("16-ms latency timer"), std::string::npos) << c.name << ": " << line;
        EXPECT_NE(line.find(c.reason), std::string::npos) << c.name << ": " << line;
        EXPECT_NE(line.find("99-vexlon-usb-latency.rules"), std::string::npos) << c.name;
        // Nothing was changed, so nothing is given back; the next opens say nothing more.
        const int sets = d.sets;
        refusing.Closing();
        EXPECT_EQ(d.sets, sets) << c.name;
        EXPECT_EQ(refusing.Opened("/dev/ttyUSB2", kFd), "") << c.name;
    }
}

TEST_F(LowLatency, ARefusalIsSilentWhenTheTimerIsAlreadyShort) {
    device.setError = EPERM;
    device.latencyTimerMs = 1;  // the udev rule did it
    EXPECT_EQ(Adapter().Opened("/dev/ttyUSB0", kFd), "");
    // An unreadable timer counts as a long one.
    device.latencyTimerMs = -1;
    AdapterLatency unknown(std::make_unique<FakeDescriptors>(device));
    EXPECT_NE(unknown.Opened("/dev/ttyUSB0", kFd).find("keeps its latency timer"),
              std::string::npos);
}

}  // namespace
}  // namespace vexlon::test

#endif

namespace vexlon::test {
namespace {

// The run's ports open one after another; the first that opens with a long timer writes the
// run's one line, which names every port of the run whose timer is long, the others' as well.
TEST(RunLatencyAdvice, OneLineForTheRunNamingEveryPortWithALongTimer) {
    const std::map<std::string, int> timers = {
        {"COM3", 16}, {"COM4", 1}, {"COM5", -1}, {"COM6", 8}};
    RunLatencyAdvice advice([&timers](const std::string& port) {
        const auto found = timers.find(port);
        return found == timers.end() ? -1 : found->second;
    });
    const std::vector<std::string> runPorts = {"COM3", "COM4", "COM5", "COM6"};
    advice.SetRunPorts([&runPorts] { return runPorts; });
    EXPECT_EQ(advice.Opened("COM4"), "");
    EXPECT_EQ(advice.Opened("COM5"), "");
    EXPECT_EQ(advice.Opened("COM6"), DeviceManagerAdvice({{"COM3", 16}, {"COM6", 8}}));
    for (const std::string& port : runPorts)
        EXPECT_EQ(advice.Opened(port), "") << port;
}

TEST(RunLatencyAdvice, TheLineNamesEachPortWithItsTimerAndWhereToSetIt) {
    const std::vector<std::vector<LongLatencyTimer>> cases = {
        {{"COM5", 16}},
        {{"COM5", 16}, {"COM12", 8}, {"COM13", 16}},
    };
    for (const auto& timers : cases) {
        const std::string line = DeviceManagerAdvice(timers);
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
        for (const LongLatencyTimer& t : timers) {
            EXPECT_NE(line.find(t.port), std::string::npos) << line;
            EXPECT_NE(line.find(std::to_string(t.ms) + " ms"), std::string::npos) << line;
        }
        EXPECT_NE(line.find("1 ms in Device Manager"), std::string::npos) << line;
        EXPECT_NE(line.find("Latency Timer"), std::string::npos) << line;
    }
    EXPECT_EQ(DeviceManagerAdvice({}), "");
}

}  // namespace
}  // namespace vexlon::test
