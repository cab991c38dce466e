// A temporary file that takes bytes appended at its end and gives them back in order: where the
// information log keeps the lines it no longer holds in memory. It is created at the first
// append, in the system's temporary folder unless another is given, and removed on Reset and
// at the end. Only appends that succeeded whole count: a write that fails half-way leaves the
// counted bytes as they were, and the next append writes over its remains.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace vexlon {

class SpillFile {
  public:
    SpillFile() = default;
    ~SpillFile() { Reset(); }
    SpillFile(const SpillFile&) = delete;
    SpillFile& operator=(const SpillFile&) = delete;

    // Where the file goes when it is next created; empty: the system's temporary folder.
    void SetFolder(const std::string& folder) { folder_ = folder; }

    // Adds bytes at the end. False, with the reason in error, when they could not all be
    // written and flushed; then they do not count.
    bool Append(std::string_view bytes, std::string* error);
    // Writes every counted byte, in order, to out. False when they cannot be read back (the
    // reason in error) or out cannot take them (error untouched).
    bool CopyTo(std::FILE* out, std::string* error) const;
    // Closes and removes the file; nothing is counted any more.
    void Reset();

    std::uint64_t Size() const { return size_; }
    const std::string& Path() const { return path_; }

  private:
    bool Create(std::string* error);

    std::string folder_;
    std::string path_;
    std::FILE* file_ = nullptr;
    std::uint64_t size_ = 0;
};

}  // namespace vexlon
