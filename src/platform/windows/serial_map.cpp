/*
 * Reads a registry key's values into a SerialMap without stopping at the first bad value.
 * ReadSerialMap opens the key for queries only and hands it to an Enumeration. That sizes its
 * buffers from RegQueryInfoKeyW, walks the values by index and turns each REG_SZ into a UTF-8
 * device entry. Values of other types, and a failure that ends the walk, become lines in errors.
 */
#include "platform/windows/serial_map.h"

#include <windows.h>

#include <utility>

namespace vexlon {

namespace {

// Two calls: the first measures the UTF-8 size, the second fills a string of that size. The length
// is passed explicitly, so no terminator is needed, and zero is answered early because the
// conversion call fails on a zero length.
std::string Utf8(const wchar_t* text, std::size_t length) {
    if (length == 0) return {};
    const int size = static_cast<int>(length);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, size, out.data(), bytes, nullptr, nullptr);
    return out;
}

std::string Utf8(const std::wstring& text) {
    return Utf8(text.data(), text.size());
}

// FormatMessageW allocates the text, which is freed with LocalFree. Trailing line breaks, blanks
// and full stops are cut so the text reads well after a colon; with no text left, the number is
// given instead.
std::string SystemMessage(LONG code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = length ? std::wstring(text, length) : std::wstring();
    if (text) LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                                message.back() == L' ' || message.back() == L'.'))
        message.pop_back();
    if (message.empty()) return "system error " + std::to_string(code);
    return Utf8(message);
}

std::string KeyName(RegistryRoot root, const std::wstring& keyPath) {
    return (root == RegistryRoot::LocalMachine ? "HKEY_LOCAL_MACHINE\\" : "HKEY_CURRENT_USER\\") +
           Utf8(keyPath);
}

// The string a REG_SZ value holds: its bytes up to the first terminating zero, if any. An odd
// last byte is no part of a UTF-16 string.
std::wstring StringData(const std::vector<wchar_t>& data, DWORD bytes) {
    // Only whole UTF-16 units count: 11 bytes give 5 units. The zero is looked for within them,
    // and without one the whole length is kept.
    std::size_t length = bytes / sizeof(wchar_t);
    std::size_t end = 0;
    while (end < length && data[end] != L'\0')
        ++end;
    return std::wstring(data.data(), end);
}

class Enumeration {
  public:
    Enumeration(HKEY key, std::string keyName) : key_(key), keyName_(std::move(keyName)) {}

    // The index advances only after a value is taken, so after ERROR_MORE_DATA the same index is
    // read again with refitted buffers. retries_ counts across the whole walk; past kMaxRetries
    // the loop ends with ERROR_MORE_DATA, which is reported. ERROR_NO_MORE_ITEMS is the normal
    // end.
    void Run(SerialMap& map) {
        LONG r = FitBuffers();
        for (DWORD index = 0; r == ERROR_SUCCESS;) {
            // Reset on each pass: the call overwrites both sizes with what it read, and nameLength
            // comes back without the terminator.
            DWORD nameLength = static_cast<DWORD>(name_.size());
            DWORD dataBytes = static_cast<DWORD>(data_.size() * sizeof(wchar_t));
            DWORD type = 0;
            r = RegEnumValueW(key_, index, name_.data(), &nameLength, nullptr, &type,
                              reinterpret_cast<BYTE*>(data_.data()), &dataBytes);
            if (r == ERROR_MORE_DATA) {
                // A value grew after the sizes were taken: take them again and read it anew.
                if (++retries_ > kMaxRetries) break;
                r = FitBuffers();
                continue;
            }
            if (r != ERROR_SUCCESS) break;
            Take(map, std::wstring(name_.data(), nameLength), type, dataBytes);
            ++index;
        }
        if (r != ERROR_SUCCESS && r != ERROR_NO_MORE_ITEMS)
            map.errors.push_back("cannot read " + keyName_ + ": " + SystemMessage(r));
    }

  private:
    static constexpr int kMaxRetries = 8;

    // Buffers for the longest value name and the largest value data, plus a terminating zero.
    LONG FitBuffers() {
        DWORD maxName = 0;
        DWORD maxDataBytes = 0;
        const LONG r = RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, &maxName, &maxDataBytes, nullptr, nullptr);
        if (r != ERROR_SUCCESS) return r;
        name_.assign(maxName + 1, L'\0');
        // Rounding the bytes down may drop an odd byte, and the two extra units cover it and a
        // terminator: 11 bytes give 7 units, which is 14 bytes.
        data_.assign(maxDataBytes / sizeof(wchar_t) + 2, L'\0');
        return ERROR_SUCCESS;
    }

    void Take(SerialMap& map, const std::wstring& name, DWORD type, DWORD dataBytes) {
        // A value of another type is reported and skipped, and the walk goes on with the next
        // index.
        if (type != REG_SZ) {
            map.errors.push_back(keyName_ + ": value \"" + Utf8(name) + "\" is of type " +
                                 std::to_string(type) + ", not a string; not listed");
            return;
        }
        map.devices.push_back({Utf8(name), Utf8(StringData(data_, dataBytes))});
    }

    HKEY key_;
    std::string keyName_;
    std::vector<wchar_t> name_;
    std::vector<wchar_t> data_;
    int retries_ = 0;
};

}  // namespace

SerialMap ReadSerialMap(RegistryRoot root, const std::wstring& keyPath) {
    SerialMap map;
    HKEY key = nullptr;
    const LONG r =
        RegOpenKeyExW(root == RegistryRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER,
                      keyPath.c_str(), 0, KEY_QUERY_VALUE, &key);
    // A missing key gives an empty map with no errors.
    if (r == ERROR_FILE_NOT_FOUND) return map;
    if (r != ERROR_SUCCESS) {
        map.errors.push_back("cannot open " + KeyName(root, keyPath) + ": " + SystemMessage(r));
        return map;
    }
    Enumeration(key, KeyName(root, keyPath)).Run(map);
    RegCloseKey(key);
    return map;
}

}  // namespace vexlon
