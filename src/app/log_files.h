// The log settings (kept in the controls of the log settings dialog and in a small text file in
// the start directory) and the run log that saves the information log at shut-down.
#pragma once

#include <string>

namespace vexlon {

struct Host;

inline constexpr const char* kLogConfigFileName = "VarIruD.cfg";
inline constexpr const char* kSystemLogFolder = "RNQxLogS";
inline constexpr const char* kSystemLogPrefix = "RNQx_";
inline constexpr const char* kAppendBanner = "Tolvar Log File!";
inline constexpr const char* kWriteLogError = "Write Log File error!";

// Path of the log configuration file in the start directory.
std::string LogConfigPath(const Host& host);

// Sets the dialog's controls from the log configuration file, as if the operator had clicked.
void ReadLogSettings(Host& host);
// Rewrites the log configuration file from the dialog's controls.
void WriteLogSettings(Host& host);

// Reactions of the dialog's controls.
void CheckBoxLogClick(Host& host);
void RadioGrpCreatClick(Host& host);
void OKClick(Host& host);
void SpeedButtonOPClick(Host& host);

// Menu "Config Log File": the dialog, modally; every close writes the settings back.
void ConfigLogFile1Click(Host& host);

// Shut-down: the information log as the run log, system-named or into the operator's file.
void WriteRunLog(Host& host);
void WriteSystemLog(Host& host);
void WriteCustomerLog(Host& host);

}  // namespace vexlon
