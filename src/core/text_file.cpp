#include "core/text_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/atomic_file.h"
#include "core/file_path.h"

namespace vexlon {

namespace {

void SetError(std::string* error, const std::string& what) {
    if (error) *error = what + (errno ? std::string(": ") + std::strerror(errno) : std::string());
}

}  // namespace

bool WriteTextLines(const std::string& path, const std::vector<std::string>& lines,
                    TextWriteMode mode, std::string* error) {
    if (mode == TextWriteMode::Replace) {
        std::string text;
        for (const std::string& line : lines) {
            text += line;
            text += "\r\n";
        }
        return SaveFileAtomically(path, text, error);
    }
    errno = 0;
    std::ofstream out(
        PathFromUtf8(path),
        std::ios::binary | (mode == TextWriteMode::Append ? std::ios::app : std::ios::trunc));
    if (!out) {
        SetError(error, "cannot open \"" + path + "\" for writing");
        return false;
    }
    for (const std::string& line : lines) {
        out.write(line.data(), static_cast<std::streamsize>(line.size()));
        out.write("\r\n", 2);
    }
    out.flush();
    if (!out) {
        SetError(error, "cannot write \"" + path + "\"");
        return false;
    }
    return true;
}

bool ReadTextLines(const std::string& path, std::vector<std::string>& lines, std::string* error) {
    errno = 0;
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    if (!in) {
        SetError(error, "cannot open \"" + path + "\"");
        return false;
    }
    lines.clear();
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    if (in.bad()) {
        SetError(error, "cannot read \"" + path + "\"");
        return false;
    }
    return true;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return Utf8FromPath(PathFromUtf8(folder) / PathFromUtf8(name));
}

}  // namespace vexlon
