// The settings a project restores besides its header: the values of the configuration block
// (what the programmer units were last told) and a record of the window's exact control values,
// kept in the half of the configuration section that the block leaves free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vexlon {

struct Host;
struct MainForm;

// The record lives behind the 512-byte configuration block in the 1024-byte section.
inline constexpr std::size_t kJobControlsSize = 512;

// Writes the record of the programming, serial-number and count controls (512 bytes).
void SaveJobControls(const MainForm& form, std::uint8_t* out);
// What a project names when it holds no usable record at all.
inline constexpr const char* kNoJobControls =
    "the window's settings (no valid record of them in the file)";

// Sets the controls from a record and returns what it could not restore, one text per control
// (caption, name and the value it refused); those controls keep their values. A record that is
// missing, damaged or of an unknown version changes nothing and is named as a whole.
std::vector<std::string> RestoreJobControls(const std::uint8_t* in, MainForm& form);
// What RestoreJobControls would name, without changing anything.
std::vector<std::string> CheckJobControls(const std::uint8_t* in, const MainForm& form);

// A setting a project could not restore: what names it, and whether its value changes what the
// programmer units are sent (a setting that does not only changes what this program shows or
// does between runs).
struct UnrestoredSetting {
    std::string text;
    bool reachesUnits = true;

    bool operator==(const UnrestoredSetting&) const = default;
};

// A project's settings: the configuration block and, behind it, the record of the window's
// controls. A file with a sound record of ours restores the controls from it; a file without
// one (another writer's) sets every control that has a counterpart in a sound block from the
// block, and the serial-number display from the header's display flags. Returns what could not
// be restored, each named once; those controls keep their values.
std::vector<UnrestoredSetting> RestoreProjectSettings(Host& host, const std::uint8_t* cfg,
                                                      std::uint8_t snDisplayFlags);
// What RestoreProjectSettings would name, without changing anything.
std::vector<UnrestoredSetting> CheckProjectSettings(const std::uint8_t* cfg,
                                                    std::uint8_t snDisplayFlags,
                                                    const MainForm& form);

// True when a configuration block's own checks hold.
bool ConfigurationBlockHolds(const std::uint8_t* block);

// Takes over the settings, serial-number values, count limit, option area and the part's flag
// bytes from a configuration block; false, with nothing changed, when the block's own checks
// fail.
bool RestoreFromConfigurationBlock(Host& host, const std::uint8_t* block);

}  // namespace vexlon
