// Replacing a file so that a failed save never destroys the one before: the new contents go to
// a temporary file in the same folder, which is flushed, closed and then renamed over the old.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "core/file_access.h"

namespace vexlon {

// Replaces (or creates) the file at path with bytes. On failure the old file is untouched, the
// temporary file is removed, and error (when given) says why.
// A restricted access is the file's from its first byte, whatever the old file's was; otherwise
// the replacement keeps the old file's permissions.
bool SaveFileAtomically(const std::string& path, std::string_view bytes,
                        std::string* error = nullptr, const FileAccess& access = {});

// Puts out a file's contents; false, with the reason in error, when it could not.
using FileContents = std::function<bool(std::FILE* out, std::string* error)>;

// The same for contents too large to be held at once: write puts them out in pieces.
bool SaveFileAtomically(const std::string& path, const FileContents& write,
                        std::string* error = nullptr, const FileAccess& access = {});

}  // namespace vexlon
