/*
 * Writes and reads the system's text files. Whole-file replacement goes through
 * SaveFileAtomically; appends and new log files go through C streams that are flushed and closed
 * before success is told. Each failure text is built by SetError from errno, so every operation
 * sets errno to 0 before its first system call.
 */
#include "core/text_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "core/atomic_file.h"
#include "core/file_path.h"

namespace vexlon {

namespace {

// Adds the system's wording only when errno is non-zero, so a caller sets errno to 0 to get the
// bare text.
void SetError(std::string* error, const std::string& what) {
    if (error) *error = what + (errno ? std::string(": ") + std::strerror(errno) : std::string());
}

}  // namespace

bool WriteTextLines(const std::string& path, const std::vector<std::string>& lines,
                    TextWriteMode mode, std::string* error) {
    return WriteTextFile(
        path,
        [&lines](std::FILE* out, std::string*) {
            for (const std::string& line : lines) {
                if (std::fwrite(line.data(), 1, line.size(), out) != line.size() ||
                    std::fwrite("\r\n", 1, 2, out) != 2)
                    return false;
            }
            return true;
        },
        mode, error);
}

bool WriteTextFile(const std::string& path, const FileContents& write, TextWriteMode mode,
                   std::string* error) {
    if (mode == TextWriteMode::Replace) return SaveFileAtomically(path, write, error);
    errno = 0;
    std::FILE* out = OpenFile(path, "ab");
    if (!out) {
        SetError(error, "cannot open \"" + path + "\" for writing");
        return false;
    }
    std::string why;
    const bool written = write(out, &why) && std::fflush(out) == 0;
    // Kept before fclose, which may set errno itself.
    const int writeErrno = errno;
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed) {
        // A reason the contents gave stands alone; otherwise the system's says why.
        errno = !why.empty() ? 0 : written ? errno : writeErrno;
        SetError(error, "cannot write \"" + path + "\"" + (why.empty() ? "" : ": " + why));
        return false;
    }
    return true;
}

std::string WriteNewTextFile(const std::string& folder, const std::string& stem,
                             const std::string& extension, const FileContents& write,
                             std::string* error) {
    // Far more than the runs of one second on one line; a folder that holds them all is full.
    constexpr int kMostNames = 10000;
    for (int n = 1; n <= kMostNames; ++n) {
        // Tries stem, then stem-2, stem-3 and so on: with stem "log" and extension ".txt", a taken
        // log.txt makes the second pass try log-2.txt.
        const std::string name = n == 1 ? stem : stem + "-" + std::to_string(n);
        const std::string path = JoinPath(folder, name + extension);
        errno = 0;
        std::FILE* out = OpenNewFile(path);
        // Only a name that exists already moves on to the next; any other failure to create ends
        // the search at once.
        if (!out && errno == EEXIST) continue;
        if (!out) {
            SetError(error, "cannot create \"" + path + "\"");
            return {};
        }
        std::string why;
        const bool written = write(out, &why) && std::fflush(out) == 0;
        const int writeErrno = errno;
        const bool closed = std::fclose(out) == 0;
        if (written && closed) return path;
        errno = !why.empty() ? 0 : written ? errno : writeErrno;
        SetError(error, "cannot write \"" + path + "\"" + (why.empty() ? "" : ": " + why));
        // A part of the log would pass for the whole of it.
        std::error_code ec;
        std::filesystem::remove(PathFromUtf8(path), ec);
        return {};
    }
    // After 10000 taken names, errno is set so that the message ends with the system's wording for
    // a file that exists.
    errno = EEXIST;
    SetError(error,
             "cannot create \"" + JoinPath(folder, stem + extension) + "\" under a new name");
    return {};
}

bool ReadTextLines(const std::string& path, std::vector<std::string>& lines, std::string* error) {
    errno = 0;
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    if (!in) {
        SetError(error, "cannot open \"" + path + "\"");
        return false;
    }
    // The caller's lines are cleared only once the file is open, so a failed open leaves them as
    // they were.
    lines.clear();
    std::string line;
    while (std::getline(in, line)) {
        // Opened in binary, a CR before the LF stays in the line and is removed here; a last line
        // without an LF is read too.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    // Reaching the end of the file sets failbit and ends the loop, so only badbit tells a read
    // that went wrong.
    if (in.bad()) {
        SetError(error, "cannot read \"" + path + "\"");
        return false;
    }
    return true;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    // An empty folder leaves the name unchanged.
    if (folder.empty()) return name;
    return Utf8FromPath(PathFromUtf8(folder) / PathFromUtf8(name));
}

}  // namespace vexlon
