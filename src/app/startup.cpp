/*
 * Runs the main window's first show and the program's shut-down against the shared Host. FormShow
 * takes the start directory, lists the ports and lays out the gauges before it loads the firmware
 * file and any project. It ends by setting discoveryPending, so the start-up timer's first tick
 * runs device discovery once. Closing the window interrupts every busy channel, closes the ports
 * and only then writes the run log.
 */
#include "app/startup.h"

#include <filesystem>
#include <system_error>

#include "app/log_files.h"
#include "channel/firmware_upgrade.h"
#include "channel/operation.h"
#include "channel/port_close.h"
#include "channel/transport.h"
#include "core/file_path.h"
#include "core/text_file.h"
#include "host/host.h"
#include "job/chip_selection.h"
#include "project/project_file.h"
#include "protocol/firmware.h"

namespace vexlon {

void FormShow(Host& host, const std::vector<std::string>& args) {
    std::error_code ec;
    host.startDirectory = Utf8FromPath(std::filesystem::current_path(ec));
    host.form.PageControlSet = 0;
    host.log.AddEmpty();
    host.ch.ResetAtFirstShow();
    host.form.TabSheetEEP.visible = false;
    ReadLogSettings(host);
    ResetChipDefaults(host);
    EnumeratePorts(host);
    // More than four listed ports offer eight channels and four or fewer offer four: 5 ports give
    // 8, 4 give 4. CloseChannelPorts later reads this count to choose how many ports to close.
    host.ch.ChannelCount = host.form.ComboBoxCOM.items.size() > 4 ? 8 : 4;
    ApplyGaugeLayout(host);
    host.log.AddInfoLine("Hello Vexlon200RNQ User! ------ " + host.clock().ShortDate());

    const std::string firmwarePath = JoinPath(host.startDirectory, kFirmwareFileName);
    // The error-code overload keeps a failed check from throwing; such a failure counts as a
    // missing file.
    if (std::filesystem::exists(PathFromUtf8(firmwarePath), ec)) {
        ReadFirmwareFile(host, firmwarePath);
    } else {
        host.firmware.firmwareValid = false;
        host.log.AddInfoLine("File of \"VexlonRNQ.FWR\" not Found!");
        host.dialogs().MessageBox(kFirmwareMissingBox, BoxIcon::Information, BoxButtons::Ok);
    }

    host.startedWithProject = !args.empty();
    if (host.startedWithProject) {
        host.projectArgument = args.front();
        LoadProject(host, host.projectArgument);
    }
    host.discoveryPending = true;
}

void Timer2Timer(Host& host) {
    // The flag is cleared before discovery, so later ticks return at once.
    if (!host.discoveryPending) return;
    host.discoveryPending = false;
    // The search lists the ports afresh itself.
    DiscoverDevices(host);
}

void CloseChannelPorts(Host& host) {
    ClosePorts(host, 1, host.ch.ChannelCount > 4 ? 8 : 4);
}

void SpdBtnExitClick(Host& host) {
    CloseChannelPorts(host);
}

void FormClose(Host& host) {
    for (int n = 1; n <= kMaxChannels; ++n)
        if (host.ch[n].Busy) Interrupted(host, n, "program closed");
    CloseChannelPorts(host);
    WriteRunLog(host);
}

}  // namespace vexlon
