// Saving the current job as a project file and restoring a job from one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "project/project_settings.h"

namespace vexlon {

struct Host;

inline constexpr const char* kProjectOpenTitle = "Open Vexlon200xx Project File";
inline constexpr const char* kProjectOpenFilter = "Zideduvi Project Files(*.vxp)|*.vxp";
inline constexpr const char* kProjectSaveTitle = "Save to Vexlon200xx Project File";
inline constexpr const char* kProjectSaveFilter = "Zideduvi Project File(*.vxpj)|*.vxp";
inline constexpr const char* kProjectDefaultExt = "*.VXP";

inline constexpr const char* kProjectOpenSuccess = "Project File Open Success!";
inline constexpr const char* kProjectNotValid = "Not Valid Tolvar Project File!";
inline constexpr const char* kProjectCorrupted = "Project File Data Has Been Corrupted!";
// Followed by what was not restored.
inline constexpr const char* kProjectSettingsNotRestored =
    "Project File Opened, but these settings were not restored:";

// The programmer model name written for a model code.
std::string ModelNameFor(std::uint8_t modelCode);

// Menu "Save to Project File".
void SavetoProjectFile1Click(Host& host);
enum class ProjectSave { Saved, NoPart, NoImage, Settings, NotWritten };
// The same without the file dialog: the part and image gates, the settings, then the file; each
// refusal has shown its box.
ProjectSave SaveProjectAs(Host& host, const std::string& path);
// Menu "Load From Project File" and the tool-bar button "打开工程".
void SpdBtnLdPrjClick(Host& host);

// Writes the current job to path; false (the operator has been told why) when it cannot.
bool SaveProject(Host& host, const std::string& path, std::uint8_t modelCode);
// Reads a project file and, only when all of it is sound, restores its job. Returns 0 or the
// failure code; a failed load leaves the current job exactly as it was. A sound file whose
// settings cannot all be applied restores its part and images, names the settings it could not
// restore and returns kProjectSettingsLost.
int LoadProject(Host& host, const std::string& path);
struct ProjectLoad {
    int code;
    std::vector<UnrestoredSetting> notRestored;  // with kProjectSettingsLost, what was named
};
// The same, with the settings it could not restore.
ProjectLoad LoadProjectNamingSettings(Host& host, const std::string& path);

}  // namespace vexlon
