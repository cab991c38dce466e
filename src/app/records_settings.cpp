#include "app/records_settings.h"

#include <filesystem>
#include <vector>

#include "core/file_path.h"
#include "core/text_file.h"

namespace vexlon {

namespace {

constexpr const char* kUrlKey = "url=";
constexpr const char* kRequiredKey = "required=";

bool Starts(const std::string& line, const std::string& key) {
    return line.compare(0, key.size(), key) == 0;
}

}  // namespace

std::string RecordsConfigPath(const std::string& startDirectory) {
    return JoinPath(startDirectory, kRecordsConfigFileName);
}

bool ReadRecordsSettings(const std::string& path, RecordsSettings& settings, std::string* error) {
    settings = {};
    std::error_code ec;
    if (!std::filesystem::exists(PathFromUtf8(path), ec)) return true;
    std::vector<std::string> lines;
    if (!ReadTextLines(path, lines, error)) return false;
    for (const std::string& line : lines) {
        if (Starts(line, kUrlKey)) settings.url = line.substr(std::string(kUrlKey).size());
        if (Starts(line, kRequiredKey))
            settings.required = line.substr(std::string(kRequiredKey).size()) == "yes";
    }
    return true;
}

bool WriteRecordsSettings(const std::string& path, const RecordsSettings& settings,
                          std::string* error) {
    return WriteTextLines(
        path,
        {kUrlKey + settings.url, std::string(kRequiredKey) + (settings.required ? "yes" : "no")},
        TextWriteMode::Replace, error);
}

}  // namespace vexlon
