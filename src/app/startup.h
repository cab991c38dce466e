// Start-up and shut-down of the program: the first show of the main window, the start-up timer
// that runs device discovery, and the closing of the ports before the run log is written.
#pragma once

#include <string>
#include <vector>

namespace vexlon {

struct Host;

inline constexpr const char* kFirmwareFileName = "VexlonRNQ.FWR";
inline constexpr const char* kFirmwareMissingBox = "文件\"VexlonRNQ.FWR\"没有找到，请确认！";

// The first show, in its order. args are the command-line arguments after the program name.
// Leaves discoveryPending set: the caller starts the 100-ms start-up timer.
void FormShow(Host& host, const std::vector<std::string>& args);
// The start-up timer's tick: runs device discovery once.
void Timer2Timer(Host& host);
// Closes the open ports of channels 1 to 4, and of 5 to 8 when eight channels are offered,
// after writing out what is queued for them.
void CloseChannelPorts(Host& host);
// "退出" and "E&xit": close the ports; the caller then closes the window.
void SpdBtnExitClick(Host& host);
// The window is closing, in any way: ports closed, then the run log.
void FormClose(Host& host);

}  // namespace vexlon
