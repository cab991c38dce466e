/*
 * Reads a file whole into memory without ever holding more than a caller's limit plus one byte,
 * and writes a file by handing the bytes to an atomic save. ReadWholeFile allocates its first
 * buffer from the file size when the filesystem knows it, then grows it while reading. It returns
 * a status and words only the open and read failures itself. LoadTextFile reads under the shared
 * text-file limit, turns a too-large status into the shared message, and passes the text of a
 * successful read to the parser it is given.
 */
#include "target/objfile_io.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "core/atomic_file.h"
#include "core/file_path.h"

namespace vexlon::objfile {
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

std::string ErrnoText(int code) {
    return std::generic_category().message(code);
}

}  // namespace

ReadStatus ReadWholeFile(const std::string& path, std::size_t limit, std::string* contents,
                         std::string* error) {
    // Capped one below SIZE_MAX so that limit + 1, used below to size the buffer, cannot wrap to
    // 0.
    limit = std::min(limit, SIZE_MAX - 1);
    // A regular file is refused by its size before a byte is read; the read itself still stops
    // past the limit, for files that grow meanwhile and for devices and pipes.
    std::error_code ec;
    // The size query fails (ec set) for things such as pipes and devices; the size refusal is then
    // left to the read loop.
    const std::uintmax_t known = std::filesystem::file_size(PathFromUtf8(path), ec);
    if (!ec && known > limit) return ReadStatus::kTooLarge;
    // Cleared so that the errno read after a failed open is the one the open left.
    errno = 0;
    FilePtr file(OpenFile(path, "rb"));
    if (!file) {
        *error = "cannot open the file: " + ErrnoText(errno);
        return ReadStatus::kCannotOpen;
    }
    std::string data;
    // One byte beyond a known size lets the read that meets end of file return 0 without a resize
    // first; with no known size, reading starts with 64 KB.
    data.resize(ec ? std::size_t{1} << 16 : static_cast<std::size_t>(known) + 1);
    std::size_t used = 0;
    for (;;) {
        // Doubling stops at limit + 1, since a single byte past the limit proves the file too
        // large: with a limit of 100 the buffer grows to at most 101 bytes, and reading all 101
        // returns kTooLarge.
        if (used == data.size()) data.resize(std::min(data.size() * 2, limit + 1));
        const std::size_t got = std::fread(data.data() + used, 1, data.size() - used, file.get());
        used += got;
        if (used > limit) return ReadStatus::kTooLarge;
        // fread returns 0 at end of file and on error alike; ferror below tells the two apart.
        if (got == 0) break;
    }
    if (std::ferror(file.get())) {
        *error = "cannot read the file: " + ErrnoText(errno);
        return ReadStatus::kReadError;
    }
    data.resize(used);
    *contents = std::move(data);
    return ReadStatus::kOk;
}

LoadResult LoadTextFile(const std::string& path,
                        const std::function<LoadResult(std::string_view)>& parse) {
    std::string text;
    LoadResult result;
    // For kCannotOpen and kReadError, ReadWholeFile has already written the reason into
    // result.error.
    switch (ReadWholeFile(path, kMaxTextFileSize, &text, &result.error)) {
        case ReadStatus::kOk:
            return parse(text);
        case ReadStatus::kTooLarge:
            result.error = kTextTooLarge;
            return result;
        default:
            return result;
    }
}

bool WriteWholeFile(const std::string& path, std::string_view bytes, std::string* error) {
    return SaveFileAtomically(path, bytes, error);
}

}  // namespace vexlon::objfile
