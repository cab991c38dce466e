// The serial device map of Windows: the values of a registry key (by default
// HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM), value name = device name such as
// "\Device\VCP0", value data = port name such as "COM5". Plain Win32, no toolkit, so that it is
// built and tested wherever the target is Windows.
#pragma once

#include <string>
#include <vector>

#include "core/serial.h"

namespace vexlon {

struct SerialMap {
    std::vector<SerialDevice> devices;  // in the order the registry gives them, as UTF-8
    std::vector<std::string> errors;    // values that could not be read, and why
};

enum class RegistryRoot { LocalMachine, CurrentUser };

inline constexpr wchar_t kSerialMapKey[] = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";

// A missing key is no error: Windows has it only while some serial port exists.
SerialMap ReadSerialMap(RegistryRoot root = RegistryRoot::LocalMachine,
                        const std::wstring& keyPath = kSerialMapKey);

}  // namespace vexlon
