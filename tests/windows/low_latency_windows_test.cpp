// The adapters' latency timers as the FTDI driver keeps them in the registry, read from devices
// the test writes under a key of its own in HKEY_CURRENT_USER, and the one advice of a run whose
// ports open one after another.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/low_latency.h"

namespace vexlon {
namespace {

class FtdiDevices : public ::testing::Test {
  protected:
    const std::wstring root =
        L"Software\\VexlonLatencyTest" + std::to_wstring(std::random_device()());
    const std::wstring bus = root + L"\\FTDIBUS";

    ~FtdiDevices() override { RegDeleteTreeW(HKEY_CURRENT_USER, root.c_str()); }

    // A device as the driver lists it: VID+PID+serial, an instance key, its parameters.
    void AddDevice(const std::wstring& serial, const wchar_t* instance, const std::wstring& port,
                   DWORD latencyMs) {
        const std::wstring path =
            bus + L"\\VID_0403+PID_6001+" + serial + L"\\" + instance + L"\\Device Parameters";
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        const auto portBytes = static_cast<DWORD>((port.size() + 1) * sizeof(wchar_t));
        EXPECT_EQ(RegSetValueExW(key, L"PortName", 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(port.c_str()), portBytes),
                  ERROR_SUCCESS);
        EXPECT_EQ(RegSetValueExW(key, L"LatencyTimer", 0, REG_DWORD,
                                 reinterpret_cast<const BYTE*>(&latencyMs), sizeof latencyMs),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    int TimerOf(const std::string& port) const {
        return RegistryLatencyTimerMs(port, RegistryRoot::CurrentUser, bus);
    }
};

TEST_F(FtdiDevices, TheTimerIsReadByThePortsName) {
    AddDevice(L"A1", L"0000", L"COM5", 16);
    AddDevice(L"B2", L"0001", L"COM12", 1);
    EXPECT_EQ(TimerOf("COM5"), 16);
    EXPECT_EQ(TimerOf("\\\\.\\com12"), 1);
    EXPECT_EQ(TimerOf("COM6"), -1);
}

// Each port of the program opens with its own AdapterLatency; they share the run's advice,
// which the first long timer writes, naming every port of the run with one.
TEST_F(FtdiDevices, TheRunsPortsShareOneLineNamingEveryLongTimer) {
    AddDevice(L"A1", L"0000", L"COM5", 16);
    AddDevice(L"B2", L"0000", L"COM6", 1);
    AddDevice(L"C3", L"0000", L"COM7", 8);
    auto advice = std::make_shared<RunLatencyAdvice>(
        [this](const std::string& port) { return TimerOf(port); });
    const std::vector<std::string> runPorts = {"COM5", "COM6", "COM7", "COM8"};
    advice->SetRunPorts([&runPorts] { return runPorts; });
    std::vector<std::unique_ptr<AdapterLatency>> ports;
    std::vector<std::string> lines;
    for (const std::string& port : runPorts) {
        ports.push_back(std::make_unique<AdapterLatency>());
        ports.back()->ShareRunAdvice(advice);
        if (std::string line = ports.back()->Opened(port, 0); !line.empty()) lines.push_back(line);
        ports.back()->Closing();
    }
    // The ports open again, as at the next command: nothing more is said.
    for (std::size_t i = 0; i < ports.size(); ++i)
        EXPECT_EQ(ports[i]->Opened(runPorts[i], 0), "") << runPorts[i];
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], DeviceManagerAdvice({{"COM5", 16}, {"COM7", 8}}));
}

}  // namespace
}  // namespace vexlon
