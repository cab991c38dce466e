/*
 * Converts between UTF-8 strings and filesystem paths by copying the bytes as char8_t, and opens
 * files by UTF-8 name. On Windows this goes through the wide-character calls, elsewhere through
 * the narrow ones.
 */
#include "core/file_path.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#endif

namespace vexlon {

std::filesystem::path PathFromUtf8(std::string_view name) {
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

std::string Utf8FromPath(const std::filesystem::path& path) {
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

std::FILE* OpenFile(const std::string& name, const char* mode) {
#ifdef _WIN32
    // Each mode character is widened one by one, so "rb" becomes L"rb".
    const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
    return _wfopen(PathFromUtf8(name).c_str(), wideMode.c_str());
#else
    return std::fopen(name.c_str(), mode);
#endif
}

std::FILE* OpenNewFile(const std::string& name) {
#ifdef _WIN32
    // The C runtime's fopen has no "x" there; _O_EXCL opens with CREATE_NEW.
    const int fd = _wopen(PathFromUtf8(name).c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY,
                          _S_IREAD | _S_IWRITE);
    // A failed _wopen gives null, leaving errno as _wopen set it.
    return fd < 0 ? nullptr : _fdopen(fd, "wb");
#else
    // "x" opens with O_EXCL.
    return std::fopen(name.c_str(), "wbx");
#endif
}

}  // namespace vexlon
