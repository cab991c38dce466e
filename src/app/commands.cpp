#include "app/commands.h"

#include "app/about_form.h"
#include "app/set_address_form.h"
#include "channel/dispatch.h"
#include "channel/transport.h"
#include "host/host.h"
#include "job/settings_snapshot.h"
#include "recording/record_hooks.h"

namespace vexlon {

namespace {

// The steps a command takes before it starts anything, in this order.
struct Steps {
    bool separator;
    bool focus;
    bool imageGate;
    bool snapshot;
};

bool ChipGate(Host& host) {
    if (host.chip.chipSelected) return true;
    host.dialogs().MessageBox("请选择并确认芯片型号！", BoxIcon::Information, BoxButtons::Ok);
    return false;
}

bool ImageGate(Host& host) {
    if (host.images.imageLoaded) return true;
    host.dialogs().MessageBox("请加载目标文件！", BoxIcon::Information, BoxButtons::Ok);
    return false;
}

// Programming without the records the operator requires would make parts nobody can trace.
bool RecordsGate(Host& host) {
    if (host.records.refusal.empty()) return true;
    host.dialogs().MessageBox(host.records.refusal, BoxIcon::Error, BoxButtons::Ok);
    return false;
}

// Separator, page, focus, chip gate, image gate, snapshot, each where the command has it.
bool PassSteps(Host& host, const Steps& steps) {
    if (steps.separator) host.log.AddSeparator();
    host.form.ViewPageCtrl = Page::ChipSetting;
    if (steps.focus) host.form.activeControl = "PanelBtns";
    if (!RecordsGate(host)) return false;
    if (!ChipGate(host)) return false;
    if (steps.imageGate && !ImageGate(host)) return false;
    if (steps.snapshot && !TakeSnapshot(host)) return false;
    return true;
}

void ChannelCommand(Host& host, const Steps& steps, Starter starter) {
    if (PassSteps(host, steps)) RunChannelLoop(host, starter);
}

// The channel-1 reads start nothing while channel 1 runs another operation: a read must never
// take over a programming run half way.
void StartOnChannelOne(Host& host, Starter starter) {
    if (host.ch[1].Busy) return;
    RecordRunStart(host, StarterName(starter));
    starter(host, 1);
}

}  // namespace

void SpdBtnDownLoadClick(Host& host) {
    ChannelCommand(host, {true, true, true, true}, StartDownload);
}

void AutoSpdBtnClick(Host& host) {
    ChannelCommand(host, {true, true, true, true}, StartAutoProgram);
}

void SpdBtnBlankChkClick(Host& host) {
    ChannelCommand(host, {false, false, false, true}, StartBlankCheck);
}

void SpdBtnEraseClick(Host& host) {
    ChannelCommand(host, {false, false, false, true}, StartErase);
}

// Program sends the settings of the last snapshot.
void SpdBtnProgClick(Host& host) {
    ChannelCommand(host, {false, false, true, false}, StartProgram);
}

void SpdBtnVerifyClick(Host& host) {
    ChannelCommand(host, {false, true, true, true}, StartVerify);
}

void SpdBtnWrtOPBClick(Host& host) {
    ChannelCommand(host, {false, false, false, true}, StartWriteOptionBytes);
}

void ReadOptionByte1Click(Host& host) {
    if (PassSteps(host, {false, false, false, true})) StartOnChannelOne(host, StartReadOptionBytes);
}

void ReadDU32diChipID1Click(Host& host) {
    if (PassSteps(host, {false, false, false, false})) StartOnChannelOne(host, StartReadChipId);
}

void ReadChipMemory1Click(Host& host) {
    host.form.ViewPageCtrl = Page::ChipSetting;
    if (!TakeSnapshot(host)) return;
    if (!ChipGate(host)) return;
    StartOnChannelOne(host, StartReadFlash);
}

void ReadAddress1Click(Host& host) {
    TSetAddressForm form;
    form.FormShow(host.readStart, host.readLength);
    host.dialogs().ShowModal(form);
    StartOnChannelOne(host, StartReadAddress);
}

void BitBtnFindDevClick(Host& host) {
    DiscoverDevices(host);
}

void ClearInformation1Click(Host& host) {
    host.log.Clear();
}

void CopytoCli1Click(Host& host, const std::string& selectedText) {
    if (!selectedText.empty()) host.dialogs().SetClipboard(selectedText);
}

void About1Click(Host& host) {
    TAboutForm about;
    host.dialogs().ShowModal(about);
}

void FormKeyPress(Host& host, char key) {
    if (key == ' ' || key == '\r') AutoSpdBtnClick(host);
}

}  // namespace vexlon
