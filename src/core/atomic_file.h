// Replacing a file so that a failed save never destroys the one before: the new contents go to
// a temporary file in the same folder, which is flushed, closed and then renamed over the old.
#pragma once

#include <string>
#include <string_view>

namespace vexlon {

// Replaces (or creates) the file at path with bytes. On failure the old file is untouched, the
// temporary file is removed, and error (when given) says why.
bool SaveFileAtomically(const std::string& path, std::string_view bytes,
                        std::string* error = nullptr);

}  // namespace vexlon
