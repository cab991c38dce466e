/*
 * Reads, checks and writes the station's records settings as key=value lines. ReadRecordsSettings
 * parses into a local copy and hands it over only when every line passes, so a failed read leaves
 * the defaults it set first. WriteRecordsSettings writes only the keys that differ from what a
 * missing key reads as, and saves the text atomically with the file access the configured group
 * gives.
 */
#include "app/records_settings.h"

#include <filesystem>
#include <vector>

#include "core/atomic_file.h"
#include "core/file_access.h"
#include "core/file_path.h"
#include "core/text_file.h"

namespace vexlon {

namespace {

constexpr const char* kUrlKey = "url=";
constexpr const char* kRequiredKey = "required=";
constexpr const char* kGroupKey = "group=";
constexpr const char* kStationKey = "station=";
constexpr const char* kContinueSerialsKey = "continue-serials=";
constexpr const char* kSerialSpaceKey = "serial-space=";

bool Starts(const std::string& line, const std::string& key) {
    // A line shorter than the key compares unequal, so it never matches.
    return line.compare(0, key.size(), key) == 0;
}

}  // namespace

std::string RecordsConfigPath(const std::string& startDirectory) {
    return JoinPath(startDirectory, kRecordsConfigFileName);
}

std::string SerialSpaceNameProblem(const std::string& name) {
    constexpr std::size_t kLongest = 100;
    // The limit counts bytes, so a name of 101 bytes is refused even when it holds fewer
    // characters.
    if (name.size() > kLongest)
        return "the serial space's name is longer than " + std::to_string(kLongest) + " bytes";
    for (const char c : name)
        if (c == '|' || static_cast<unsigned char>(c) < 0x20)
            return "the serial space's name may hold neither '|' nor a control character";
    return {};
}

bool ReadRecordsSettings(const std::string& path, RecordsSettings& settings, std::string* error) {
    // Reset first, so every failure below leaves the defaults.
    settings = {};
    std::error_code ec;
    if (!std::filesystem::exists(PathFromUtf8(path), ec)) return true;
    std::vector<std::string> lines;
    if (!ReadTextLines(path, lines, error)) return false;
    RecordsSettings read;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string line = lines[i];
        // A trailing CR is dropped, so files with CRLF endings read alike.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A key a later version writes is passed over; a line that is no setting at all, or a
        // "required" that is neither yes nor no, means the file is not what the operator saved,
        // and guessing could leave records off that they require.
        std::string why;
        // A key given twice keeps the last value read.
        if (Starts(line, kUrlKey)) {
            read.url = line.substr(std::string(kUrlKey).size());
        } else if (Starts(line, kRequiredKey)) {
            const std::string value = line.substr(std::string(kRequiredKey).size());
            if (value != "yes" && value != "no") why = "\"required\" is neither yes nor no";
            read.required = value == "yes";
        } else if (Starts(line, kGroupKey)) {
            read.group = line.substr(std::string(kGroupKey).size());
        } else if (Starts(line, kStationKey)) {
            read.station = line.substr(std::string(kStationKey).size());
        } else if (Starts(line, kSerialSpaceKey)) {
            read.serialSpace = line.substr(std::string(kSerialSpaceKey).size());
            if (const std::string bad = SerialSpaceNameProblem(read.serialSpace); !bad.empty())
                why = bad;
        } else if (Starts(line, kContinueSerialsKey)) {
            const std::string value = line.substr(std::string(kContinueSerialsKey).size());
            if (value != "yes" && value != "no") why = "\"continue-serials\" is neither yes nor no";
            // Any value other than yes or no has already set an error, so in a successful read
            // this is true exactly for yes.
            read.continueSerials = value != "no";
        } else if (!line.empty() && line.front() != '#' && line.find('=') == std::string::npos) {
            why = "it is not a setting";
        }
        if (!why.empty()) {
            if (error) *error = path + ", line " + std::to_string(i + 1) + ": " + why;
            return false;
        }
    }
    settings = read;
    return true;
}

bool WriteRecordsSettings(const std::string& path, const RecordsSettings& settings,
                          std::string* error) {
    FileAccess access;
    // A failure here returns before anything is written.
    if (!FileAccessForGroup(settings.group, access, error)) return false;
    std::string text = kUrlKey + settings.url + "\r\n" + kRequiredKey +
                       (settings.required ? "yes" : "no") + "\r\n";
    // Older versions read a file without the key alike.
    if (!settings.group.empty()) text += kGroupKey + settings.group + "\r\n";
    if (!settings.station.empty()) text += kStationKey + settings.station + "\r\n";
    if (!settings.serialSpace.empty()) text += kSerialSpaceKey + settings.serialSpace + "\r\n";
    // Written only when off, since a file without the key reads as continuing.
    if (!settings.continueSerials) text += std::string(kContinueSerialsKey) + "no\r\n";
    return SaveFileAtomically(path, text, error, access);
}

}  // namespace vexlon
