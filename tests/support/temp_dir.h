// A fresh directory under the system's temporary folder, removed with everything in it when the
// object goes away.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/file_path.h"

namespace vexlon::test {

class TempDir {
  public:
    // Each try draws two random numbers and the loop ends only when create_directory reports it
    // made a new folder, so an existing name is never taken over.
    TempDir() {
        std::random_device rd;
        const auto base = std::filesystem::temp_directory_path();
        for (;;) {
            path_ = base / ("vexlon-test-" + std::to_string(rd()) + std::to_string(rd()));
            if (std::filesystem::create_directory(path_)) break;
        }
    }
    // The error_code overload keeps the destructor from throwing; whatever cannot be removed stays
    // behind.
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // UTF-8, as the program keeps file names.
    std::string Path() const { return Utf8FromPath(path_); }
    // The name is converted from UTF-8 and the joined path back to UTF-8, as Path() reports the
    // folder.
    std::string operator/(const std::string& name) const {
        return Utf8FromPath(path_ / PathFromUtf8(name));
    }

  private:
    std::filesystem::path path_;
};

// Makes a folder the working directory for the lifetime of the object.
class WorkingDirectory {
  public:
    // previous_ is taken before the change, so the destructor can go back to it; a failing change
    // throws and no object exists to restore anything.
    explicit WorkingDirectory(const std::string& dir) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(PathFromUtf8(dir));
    }
    ~WorkingDirectory() {
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
    }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

  private:
    std::filesystem::path previous_;
};

inline std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    // Reads the whole file in binary mode; a file that cannot be opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::string& path, const std::string& bytes) {
    // trunc drops the old contents, so a shorter write leaves nothing of a longer file.
    std::ofstream out(PathFromUtf8(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::uint8_t> ReadBinary(const std::string& path) {
    const std::string s = ReadFileBytes(path);
    return std::vector<std::uint8_t>(s.begin(), s.end());
}

inline void WriteBinary(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    WriteFileBytes(path, std::string(bytes.begin(), bytes.end()));
}

}  // namespace vexlon::test
