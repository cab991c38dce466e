/*
 * Turns a command of the table into a run. RunCommand may log a separator, switches to the
 * chip-setting page and may move focus to the button panel. It then passes the gates and shows the
 * first refusal's box through Dialogs. A command that passes starts either on channel 1 alone or
 * through the channel loop, and the result marks each started channel as a bit. The click handlers
 * and the key preview reach RunCommand through Click and drop its result, while the address read
 * and the memory read take gate paths of their own.
 */
#include "app/commands.h"

#include <optional>
#include <utility>

#include "app/about_form.h"
#include "app/set_address_form.h"
#include "channel/dispatch.h"
#include "channel/transport.h"
#include "host/command_table.h"
#include "host/host.h"
#include "job/settings_snapshot.h"
#include "recording/serial_continuity.h"

namespace vexlon {

namespace {

// Every refusal built here carries the box it shows and starts no channel (started is 0).
CommandResult Refuse(CommandId id, CommandRefusal why, Box box) {
    return {id, why, std::move(box), 0};
}

// The gates in the order the command table gives them; the first that closes is the answer.
std::optional<CommandResult> Gates(Host& host, const CommandRow& row) {
    // Each gate runs only when the row's flag asks for it, and an earlier gate hides a later one:
    // with no part chosen and no image loaded, the answer is NoPart.
    if (row.recordsGate && !host.records.refusal.empty())
        // Programming without the records the operator requires makes parts nobody can trace.
        return Refuse(row.id, CommandRefusal::Records,
                      {host.records.refusal, BoxIcon::Error, BoxButtons::Ok});
    if (row.chipGate && !host.chip.chipSelected)
        return Refuse(row.id, CommandRefusal::NoPart, {kNoPartBox});
    if (row.imageGate && !host.images.imageLoaded)
        return Refuse(row.id, CommandRefusal::NoImage, {kNoImageBox});
    if (row.snapshot)
        if (std::optional<Box> box = TakeSnapshotOrRefusal(host))
            return Refuse(row.id, CommandRefusal::Settings, std::move(*box));
    // Only Download checks serial continuity, and only after the snapshot step has passed.
    if (row.id == CommandId::Download)
        if (std::optional<std::string> why = KeepSerialBeforeDownload(host))
            return Refuse(row.id, CommandRefusal::Records, {*why, BoxIcon::Error, BoxButtons::Ok});
    return std::nullopt;
}

// Reading the memory takes the snapshot before the part gate, and has no records gate.
std::optional<CommandResult> ReadMemoryGates(Host& host) {
    if (std::optional<Box> box = TakeSnapshotOrRefusal(host))
        return Refuse(CommandId::ReadMemory, CommandRefusal::Settings, std::move(*box));
    if (!host.chip.chipSelected)
        return Refuse(CommandId::ReadMemory, CommandRefusal::NoPart, {kNoPartBox});
    return std::nullopt;
}

// The channel-1 reads start nothing while channel 1 runs another operation: a read must never
// take over a programming run half way.
CommandResult StartOnChannelOne(Host& host, CommandId id) {
    // A busy channel 1 is refused without a box, so the operator sees nothing; only the caller
    // learns ChannelOneBusy.
    if (host.ch[1].Busy) return {id, CommandRefusal::ChannelOneBusy, std::nullopt, 0};
    return {id, CommandRefusal::None, std::nullopt, RunOnChannelOne(host, id)};
}

// Drops the result; a gate's refusal has already shown its box inside RunCommand.
void Click(Host& host, CommandId id) {
    RunCommand(host, id);
}

}  // namespace

const char* RefusalCode(CommandRefusal refusal) {
    switch (refusal) {
        case CommandRefusal::None:
            return "";
        case CommandRefusal::Records:
            return "records-not-kept";
        case CommandRefusal::NoPart:
            return "no-part";
        case CommandRefusal::NoImage:
            return "no-image";
        case CommandRefusal::Settings:
            return "settings";
        case CommandRefusal::ChannelOneBusy:
            return "channel-one-busy";
    }
    // Reached only by a value outside the enumerators, which also gets the empty code.
    return "";
}

CommandResult RunCommand(Host& host, CommandId id) {
    const CommandRow& row = CommandOf(id);
    // The separator, page switch and focus come before the gates, so a refused command still
    // changes the view.
    if (row.separator) host.log.AddSeparator();
    host.form.ViewPageCtrl = Page::ChipSetting;
    if (row.focus) host.form.activeControl = "PanelBtns";
    std::optional<CommandResult> refused =
        id == CommandId::ReadMemory ? ReadMemoryGates(host) : Gates(host, row);
    if (refused) {
        // Every refusal from the two gate functions carries a box, so this dereference holds.
        host.dialogs().Show(*refused->box);
        return std::move(*refused);
    }
    if (row.scope == CommandScope::ChannelOne) return StartOnChannelOne(host, id);
    return {id, CommandRefusal::None, std::nullopt, RunChannelLoop(host, id)};
}

CommandResult RunReadAddress(Host& host, const std::string& addressText, int length) {
    // A range that SetReadRange turns down is shown here, as RunCommand would show it, and refused
    // as Settings; otherwise only the busy check of channel 1 stands before the start.
    if (std::optional<Box> box = SetReadRange(host, addressText, length)) {
        host.dialogs().Show(*box);
        return Refuse(CommandId::ReadAddress, CommandRefusal::Settings, std::move(*box));
    }
    return StartOnChannelOne(host, CommandId::ReadAddress);
}

void SpdBtnDownLoadClick(Host& host) {
    Click(host, CommandId::Download);
}

void AutoSpdBtnClick(Host& host) {
    Click(host, CommandId::Auto);
}

void SpdBtnBlankChkClick(Host& host) {
    Click(host, CommandId::BlankCheck);
}

void SpdBtnEraseClick(Host& host) {
    Click(host, CommandId::Erase);
}

// Program sends the settings of the last snapshot.
void SpdBtnProgClick(Host& host) {
    Click(host, CommandId::Program);
}

void SpdBtnVerifyClick(Host& host) {
    Click(host, CommandId::Verify);
}

void SpdBtnWrtOPBClick(Host& host) {
    Click(host, CommandId::WriteOptionBytes);
}

void ReadOptionByte1Click(Host& host) {
    Click(host, CommandId::ReadOptionBytes);
}

void ReadDU32diChipID1Click(Host& host) {
    Click(host, CommandId::ReadId);
}

void ReadChipMemory1Click(Host& host) {
    Click(host, CommandId::ReadMemory);
}

void ReadAddress1Click(Host& host) {
    TSetAddressForm form;
    // The dialog is seeded with the stored range, and the start follows it directly, without
    // RunCommand's gates, separator or page switch.
    form.FormShow(host.readStart, host.readLength);
    host.dialogs().ShowModal(form);
    StartOnChannelOne(host, CommandId::ReadAddress);
}

void BitBtnFindDevClick(Host& host) {
    DiscoverDevices(host);
}

void ClearInformation1Click(Host& host) {
    host.log.Clear();
}

void CopytoCli1Click(Host& host, const std::string& selectedText) {
    // An empty selection leaves the clipboard as it was.
    if (!selectedText.empty()) host.dialogs().SetClipboard(selectedText);
}

void About1Click(Host& host) {
    TAboutForm about;
    host.dialogs().ShowModal(about);
}

void FormKeyPress(Host& host, char key) {
    // Every row whose keys string holds the key runs, once per matching character, so a key listed
    // in two rows starts both commands; each keys string must end with a NUL.
    for (const CommandRow& row : CommandTable())
        for (const char* k = row.keys; *k; ++k)
            if (*k == key) Click(host, row.id);
}

}  // namespace vexlon
