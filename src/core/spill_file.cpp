/*
 * Keeps the spill file's bytes on disk: Create makes the file on first need under a random name,
 * Append writes each batch at the counted end and flushes it, CopyTo reads the counted bytes back
 * in 1 MiB chunks into another stream, and Reset closes and deletes the file. size_ is the one
 * count all of them go by, and it grows only after a batch was written and flushed whole.
 */
#include "core/spill_file.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

#include "core/file_path.h"

namespace vexlon {

namespace {

namespace fs = std::filesystem;

// Fills error, when one is given, with the text and the system's wording for code, and always
// returns false so a caller can return it directly.
bool Fail(std::string* error, const std::string& what, int code) {
    if (error)
        *error = what + ": " +
                 (code ? std::generic_category().message(code) : std::string("unknown error"));
    return false;
}

// Seeks to a position that may lie beyond what a long holds on some systems.
bool SeekTo(std::FILE* f, std::uint64_t position) {
#ifdef _WIN32
    return _fseeki64(f, static_cast<long long>(position), SEEK_SET) == 0;
#else
    return fseeko(f, static_cast<off_t>(position), SEEK_SET) == 0;
#endif
}

std::string UniqueName() {
    std::random_device device;
    // Two draws of the device fill the high and low halves of the 64 bits, printed as 16 hex
    // digits; hex holds those and the terminating NUL.
    const std::uint64_t bits = (std::uint64_t{device()} << 32) ^ device();
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(bits));
    return std::string("vexlon-log-") + hex + ".tmp";
}

}  // namespace

bool SpillFile::Create(std::string* error) {
    std::error_code ec;
    const fs::path folder = folder_.empty() ? fs::temp_directory_path(ec) : PathFromUtf8(folder_);
    if (ec) return Fail(error, "no temporary folder", ec.value());
    path_ = Utf8FromPath(folder / UniqueName());
    errno = 0;
    file_ = OpenFile(path_, "w+b");
    if (!file_) return Fail(error, "cannot create \"" + path_ + "\"", errno);
    return true;
}

bool SpillFile::Append(std::string_view bytes, std::string* error) {
    if (!file_ && !Create(error)) return false;
    errno = 0;
    // A failed append may have left part of its bytes behind; they are written over.
    if (!SeekTo(file_, size_) ||
        std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() ||
        std::fflush(file_) != 0) {
        const int code = errno;
        std::clearerr(file_);
        return Fail(error, "cannot write \"" + path_ + "\"", code);
    }
    // Counted only now: a batch that failed above leaves size_ unchanged, so the next append seeks
    // back over its remains.
    size_ += bytes.size();
    return true;
}

bool SpillFile::CopyTo(std::FILE* out, std::string* error) const {
    // An empty count returns before touching file_, which stays null until the first append
    // succeeds in creating it.
    if (size_ == 0) return true;
    errno = 0;
    if (!SeekTo(file_, 0)) return Fail(error, "cannot read \"" + path_ + "\"", errno);
    std::vector<char> buffer(1 << 20);
    for (std::uint64_t left = size_; left > 0;) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
        errno = 0;
        if (std::fread(buffer.data(), 1, want, file_) != want) {
            const int code = errno;
            std::clearerr(file_);
            return Fail(error, "cannot read \"" + path_ + "\"", code);
        }
        // The caller knows out and says why it failed.
        if (std::fwrite(buffer.data(), 1, want, out) != want) return false;
        left -= want;
    }
    return true;
}

void SpillFile::Reset() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
        std::error_code ec;
        // The error code keeps a file that cannot be removed from throwing; the next append
        // creates a new file under a new random name.
        fs::remove(PathFromUtf8(path_), ec);
    }
    size_ = 0;
}

}  // namespace vexlon
