// Helpers of the image-file tests: files of bytes, random data, and srec_cat as the independent
// reader and writer of the formats.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace vexlon::test {

inline constexpr char kSrecCat[] = "/usr/bin/srec_cat";

// srec_cat is run through the POSIX shell, which a Windows test program does not have, not
// even under Wine: there the loaders are checked by their own tests alone.
inline bool HaveSrecCat() {
#ifdef _WIN32
    return false;
#else
    return std::filesystem::exists(kSrecCat);
#endif
}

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

// Runs srec_cat with the arguments; "" on success, else its exit code and what it printed.
inline std::string RunSrecCat(const TempDir& dir, const std::string& args) {
    const std::string log = dir / "srec_cat.log";
    const std::string command = std::string(kSrecCat) + " " + args + " 2>'" + log + "'";
    const int rc = std::system(command.c_str());
    if (rc == 0) return {};
    return "srec_cat " + args + " failed (" + std::to_string(rc) + "): " + ReadFileBytes(log);
}

}  // namespace vexlon::test
