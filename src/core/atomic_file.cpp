/*
 * Writes new contents into a freshly created file beside the target, then renames it over the
 * target. The byte overload only wraps the bytes in a FileContents writer. The writer overload
 * creates the file, writes, flushes, closes, copies permissions and renames, and removes the
 * temporary file on each failure after its creation. Each error text joins what failed with an
 * errno message through Fail.
 */
#include "core/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "core/file_path.h"

namespace vexlon {

namespace {

namespace fs = std::filesystem;

std::string ErrnoText(int code) {
    // A code of 0, meaning no errno was set, reads "unknown error".
    return code ? std::generic_category().message(code) : std::string("unknown error");
}

// A name beside the file that no other save is using: "x" opens only a file that does not
// exist yet.
std::FILE* CreateBeside(const std::string& path, const FileAccess& access, std::string& tempPath) {
    static std::atomic<unsigned> counter{0};
    const auto stamp = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    // Up to 100 names are tried, and the counter moves on after each one. For path "a.cfg", stamp
    // 1234 and counter 5 the name is "a.cfg.saving-1234-5". Only a taken name (EEXIST) leads to
    // another try.
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = path + ".saving-" + std::to_string(stamp % 1000000007ULL) + "-" +
                   std::to_string(counter++);
        if (std::FILE* f = OpenNewFile(tempPath, access)) return f;
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
}

bool Fail(std::string* error, const std::string& what, int code) {
    if (error) *error = what + ": " + ErrnoText(code);
    return false;
}

}  // namespace

bool SaveFileAtomically(const std::string& path, std::string_view bytes, std::string* error,
                        const FileAccess& access) {
    return SaveFileAtomically(
        path,
        [bytes](std::FILE* out, std::string*) {
            return std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
        },
        error, access);
}

bool SaveFileAtomically(const std::string& path, const FileContents& write, std::string* error,
                        const FileAccess& access) {
    // Cleared so that a failure which sets no errno is reported as "unknown error".
    errno = 0;
    std::string temp;
    std::FILE* f = CreateBeside(path, access, temp);
    if (!f) return Fail(error, "cannot create the file \"" + path + "\"", errno);
    errno = 0;
    std::string why;
    const bool written = write(f, &why) && std::fflush(f) == 0;
    // Saved before fclose, which may change errno.
    const int writeErrno = errno;
    const bool closed = std::fclose(f) == 0;
    std::error_code ec;
    if (!written || !closed) {
        // When only the close failed, its errno is the reason; otherwise the write's errno is.
        const int code = written ? errno : writeErrno;
        fs::remove(PathFromUtf8(temp), ec);
        // A reason the writer gave itself is preferred over errno.
        if (!why.empty()) {
            if (error) *error = "cannot write \"" + path + "\": " + why;
            return false;
        }
        return Fail(error, "cannot write \"" + path + "\"", code);
    }
    // The replacement keeps the permissions the old file had.
    const fs::file_status old = fs::status(PathFromUtf8(path), ec);
    // A restricted file already has its mode from OpenNewFile, so the old permissions are copied
    // only for unrestricted access.
    if (!access.restricted && !ec && fs::exists(old))
        fs::permissions(PathFromUtf8(temp), old.permissions(), ec);
    // The error_code overload clears ec on success, so a failed permission copy is not reported.
    fs::rename(PathFromUtf8(temp), PathFromUtf8(path), ec);
    if (ec) {
        // Saved because remove reuses ec.
        const int code = ec.value();
        fs::remove(PathFromUtf8(temp), ec);
        return Fail(error, "cannot replace \"" + path + "\"", code);
    }
    return true;
}

}  // namespace vexlon
