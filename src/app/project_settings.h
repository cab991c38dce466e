// The settings a project restores besides its header: the values of the configuration block
// (what the programmer units were last told) and a record of the window's exact control values,
// kept in the half of the configuration section that the block leaves free.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexlon {

struct Host;
struct MainForm;

// The record lives behind the 512-byte configuration block in the 1024-byte section.
inline constexpr std::size_t kJobControlsSize = 512;

// Writes the record of the programming, serial-number and count controls (512 bytes).
void SaveJobControls(const MainForm& form, std::uint8_t* out);
// Sets the controls from a record; false, with the form unchanged, when in holds no valid record
// of a known version.
bool RestoreJobControls(const std::uint8_t* in, MainForm& form);

// Takes over the settings, serial-number values, count limit, option area and the part's flag
// bytes from a configuration block; false, with nothing changed, when the block's own checks
// fail.
bool RestoreFromConfigurationBlock(Host& host, const std::uint8_t* block);

}  // namespace vexlon
