// The Windows serial device map read from registry values the test writes itself, under a key
// of its own in HKEY_CURRENT_USER; the default key once more under HKEY_LOCAL_MACHINE where the
// test may write there.
#include "platform/windows/serial_map.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace vexlon {
namespace {

// A key the test writes. It removes what it made: the whole key when it created it, else only
// the values it set, so that a key of the system keeps its own entries.
class RegistryKey {
  public:
    RegistryKey(HKEY root, std::wstring path) : root_(root), path_(std::move(path)) {
        DWORD disposition = 0;
        opened_ = RegCreateKeyExW(root_, path_.c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                                  KEY_ALL_ACCESS, nullptr, &key_, &disposition) == ERROR_SUCCESS;
        created_ = opened_ && disposition == REG_CREATED_NEW_KEY;
    }
    ~RegistryKey() {
        if (!opened_) return;
        for (const std::wstring& name : names_)
            RegDeleteValueW(key_, name.c_str());
        RegCloseKey(key_);
        if (created_) RegDeleteKeyW(root_, path_.c_str());
    }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    bool Opened() const { return opened_; }
    // The string's bytes, with or without the terminating zero the registry usually keeps.
    void SetString(const std::wstring& name, const std::wstring& data, bool withZero = true) {
        const auto bytes = static_cast<DWORD>((data.size() + (withZero ? 1 : 0)) * sizeof(wchar_t));
        Set(name, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()), bytes);
    }
    void SetDword(const std::wstring& name, DWORD value) {
        Set(name, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    }

  private:
    void Set(const std::wstring& name, DWORD type, const BYTE* data, DWORD bytes) {
        ASSERT_EQ(RegSetValueExW(key_, name.c_str(), 0, type, data, bytes), ERROR_SUCCESS);
        names_.push_back(name);
    }

    HKEY root_;
    std::wstring path_;
    HKEY key_ = nullptr;
    bool opened_ = false;
    bool created_ = false;
    std::vector<std::wstring> names_;
};

std::wstring UniqueKeyPath() {
    std::random_device rd;
    return L"Software\\VexlonSerialMapTest" + std::to_wstring(rd());
}

std::vector<SerialDevice> Sorted(std::vector<SerialDevice> devices) {
    std::sort(devices.begin(), devices.end(), [](const SerialDevice& a, const SerialDevice& b) {
        return a.deviceName < b.deviceName;
    });
    return devices;
}

class SerialMapTest : public ::testing::Test {
  protected:
    const std::wstring path = UniqueKeyPath();
    RegistryKey key{HKEY_CURRENT_USER, path};
    SerialMap Read() const { return ReadSerialMap(RegistryRoot::CurrentUser, path); }
};

TEST_F(SerialMapTest, ListsEveryStringValueWithItsBackslashedName) {
    ASSERT_TRUE(key.Opened());
    key.SetString(L"\\Device\\VCP0", L"COM5");
    key.SetString(L"\\Device\\Serial0", L"COM1");
    key.SetString(L"\\Device\\VCP12", L"COM17");
    key.SetString(L"\\Device\\Silabser0", L"COM9");
    const SerialMap map = Read();
    EXPECT_TRUE(map.errors.empty());
    const std::vector<SerialDevice> expected = {{"\\Device\\Serial0", "COM1"},
                                                {"\\Device\\Silabser0", "COM9"},
                                                {"\\Device\\VCP0", "COM5"},
                                                {"\\Device\\VCP12", "COM17"}};
    EXPECT_EQ(Sorted(map.devices), expected);
}

TEST_F(SerialMapTest, MissingKeyListsNothingAndIsNoError) {
    const SerialMap map = ReadSerialMap(RegistryRoot::CurrentUser, path + L"\\Absent");
    EXPECT_TRUE(map.devices.empty());
    EXPECT_TRUE(map.errors.empty());
}

TEST_F(SerialMapTest, EmptyKeyListsNothing) {
    ASSERT_TRUE(key.Opened());
    const SerialMap map = Read();
    EXPECT_TRUE(map.devices.empty());
    EXPECT_TRUE(map.errors.empty());
}

// Values that are not strings are named in the errors; the string values around them are kept.
TEST_F(SerialMapTest, NonStringValueIsReportedAndSkipped) {
    ASSERT_TRUE(key.Opened());
    key.SetString(L"\\Device\\VCP0", L"COM3");
    key.SetDword(L"\\Device\\Odd", 7);
    key.SetString(L"\\Device\\VCP1", L"COM4");
    const SerialMap map = Read();
    const std::vector<SerialDevice> expected = {{"\\Device\\VCP0", "COM3"},
                                                {"\\Device\\VCP1", "COM4"}};
    EXPECT_EQ(Sorted(map.devices), expected);
    ASSERT_EQ(map.errors.size(), 1u);
    EXPECT_NE(map.errors[0].find("\"\\Device\\Odd\""), std::string::npos) << map.errors[0];
    EXPECT_NE(map.errors[0].find("not a string"), std::string::npos) << map.errors[0];
}

// Long names, data stored without its terminating zero, an empty port name and names outside
// ASCII come through whole, as UTF-8.
TEST_F(SerialMapTest, ReadsLongUnterminatedAndNonAsciiValuesWhole) {
    ASSERT_TRUE(key.Opened());
    const std::wstring longName = L"\\Device\\VCP" + std::wstring(400, L'7');
    key.SetString(longName, L"COM200");
    key.SetString(L"\\Device\\VCP1", L"COM21", false);
    key.SetString(L"\\Device\\VCP2", L"");
    key.SetString(L"\\Device\\串口0", L"COM\u00e9");
    const SerialMap map = Read();
    EXPECT_TRUE(map.errors.empty());
    const std::vector<SerialDevice> expected = {{"\\Device\\VCP1", "COM21"},
                                                {"\\Device\\VCP2", ""},
                                                {"\\Device\\VCP" + std::string(400, '7'), "COM200"},
                                                {"\\Device\\串口0", "COM\xc3\xa9"}};
    EXPECT_EQ(Sorted(map.devices), expected);
}

// The default key as the program reads it. Writing there needs administrator rights on
// Windows (Wine grants them); without them the case is skipped.
TEST(SerialMapDefaultKey, ReadsHardwareDeviceMapSerialComm) {
    RegistryKey key(HKEY_LOCAL_MACHINE, kSerialMapKey);
    if (!key.Opened()) GTEST_SKIP() << "no right to write HKEY_LOCAL_MACHINE\\HARDWARE";
    const unsigned number = std::random_device()();
    key.SetString(L"\\Device\\VCPTest" + std::to_wstring(number), L"COM250");
    const SerialMap map = ReadSerialMap();
    const std::string wanted = "\\Device\\VCPTest" + std::to_string(number);
    const auto found = std::find_if(map.devices.begin(), map.devices.end(),
                                    [&](const SerialDevice& d) { return d.deviceName == wanted; });
    ASSERT_NE(found, map.devices.end());
    EXPECT_EQ(found->portName, "COM250");
}

}  // namespace
}  // namespace vexlon
