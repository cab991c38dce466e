/*
 * Out-of-line TempDir and WorkingDirectory. The folder name joins the process id, a steady-clock
 * stamp and a per-process counter, so two folders made in one clock tick still differ. Removal and
 * the return to the old working directory use the error_code overloads, so neither destructor
 * throws.
 */
#include "temp_dir.h"

#include <atomic>
#include <chrono>

#include <unistd.h>

namespace vexlon::test {

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    path_ = std::filesystem::temp_directory_path() /
            ("vexlon-test-" + std::to_string(::getpid()) + "-" + std::to_string(stamp) + "-" +
             std::to_string(counter++));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

WorkingDirectory::WorkingDirectory(const std::filesystem::path& dir)
    : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
}

WorkingDirectory::~WorkingDirectory() {
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
}

}  // namespace vexlon::test
