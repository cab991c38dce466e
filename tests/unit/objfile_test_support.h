// Helpers of the image-file tests: a temporary folder per test, files of bytes, random data, and
// srec_cat as the independent reader and writer of the formats.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace vexlon::test {

inline constexpr char kSrecCat[] = "/usr/bin/srec_cat";

inline bool HaveSrecCat() {
    return std::filesystem::exists(kSrecCat);
}

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
  public:
    TempDir() {
        std::random_device entropy;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = info ? info->name() : "objfile";
        std::replace(name.begin(), name.end(), '/', '_');  // parameterised tests: "Test/Case"
        path_ = std::filesystem::temp_directory_path() /
                ("objfile_" + name + "_" + std::to_string(entropy()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string File(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

inline std::vector<std::uint8_t> RandomBytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 gen(seed);
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(gen());
    return bytes;
}

template <typename Bytes>
void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    const std::string text = ReadFile(path);
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Runs srec_cat with the arguments; "" on success, else its exit code and what it printed.
inline std::string RunSrecCat(const TempDir& dir, const std::string& args) {
    const std::string log = dir.File("srec_cat.log");
    const std::string command = std::string(kSrecCat) + " " + args + " 2>'" + log + "'";
    const int rc = std::system(command.c_str());
    if (rc == 0) return {};
    return "srec_cat " + args + " failed (" + std::to_string(rc) + "): " + ReadFile(log);
}

}  // namespace vexlon::test
