// File names are UTF-8 everywhere in the program. The standard library reads a narrow name in
// the system's code page on Windows, so every name goes to the file system through these; on
// other systems they change nothing.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace vexlon {

std::filesystem::path PathFromUtf8(std::string_view name);
std::string Utf8FromPath(const std::filesystem::path& path);

// std::fopen for a UTF-8 name; mode as std::fopen takes it ("rb", "wb").
std::FILE* OpenFile(const std::string& name, const char* mode);

// Creates the file for writing ("wb") only when no file of that name exists: the check and the
// creation are one step of the file system, so of two writers racing for one name only one
// gets it. Null with errno EEXIST when the name is taken.
std::FILE* OpenNewFile(const std::string& name);

}  // namespace vexlon
