// The adapter's latency timer on Windows. The FTDI driver keeps it in the device's registry
// parameters, where a program without administrator rights can read it but not change it, and
// applies it when the port opens; so the host reads it and tells the operator where to set it.
#include "platform/low_latency.h"

#ifdef _WIN32
#include <windows.h>

#include <cwctype>
#include <string>

namespace vexlon {

namespace {

std::wstring Wide(const std::string& text) {
    std::wstring out;
    for (const char c : text)
        out += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return out;
}

bool SameName(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::towupper(a[i]) != std::towupper(b[i])) return false;
    return true;
}

}  // namespace

// Each device is a key VID_xxxx+PID_xxxx+serial with instance keys below it.
int RegistryLatencyTimerMs(const std::string& portName, RegistryRoot root,
                           const std::wstring& busKey) {
    std::wstring port = Wide(portName);
    if (port.rfind(L"\\\\.\\", 0) == 0) port.erase(0, 4);
    HKEY bus = nullptr;
    const HKEY top = root == RegistryRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    if (RegOpenKeyExW(top, busKey.c_str(), 0, KEY_READ, &bus) != ERROR_SUCCESS) return -1;
    int found = -1;
    wchar_t device[256];
    for (DWORD i = 0; found < 0; ++i) {
        DWORD length = 256;
        if (RegEnumKeyExW(bus, i, device, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        for (const wchar_t* instance : {L"0000", L"0001", L"0002", L"0003"}) {
            const std::wstring key =
                std::wstring(device) + L"\\" + instance + L"\\Device Parameters";
            wchar_t name[64];
            DWORD nameBytes = sizeof name;
            if (RegGetValueW(bus, key.c_str(), L"PortName", RRF_RT_REG_SZ, nullptr, name,
                             &nameBytes) != ERROR_SUCCESS ||
                !SameName(name, port))
                continue;
            DWORD ms = 0;
            DWORD msBytes = sizeof ms;
            if (RegGetValueW(bus, key.c_str(), L"LatencyTimer", RRF_RT_REG_DWORD, nullptr, &ms,
                             &msBytes) == ERROR_SUCCESS)
                found = static_cast<int>(ms);
            break;
        }
    }
    RegCloseKey(bus);
    return found;
}

AdapterLatency::AdapterLatency() = default;
AdapterLatency::~AdapterLatency() = default;

std::string AdapterLatency::Opened(const std::string& portName, std::intptr_t) {
    return runAdvice_->Opened(portName);
}

void AdapterLatency::Closing() {}

}  // namespace vexlon

#endif
