// The main window's commands: the gates every command passes, the settings snapshot, and the
// start of the operation on every connected idle channel or on channel 1.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/dialogs.h"
#include "host/command_table.h"

namespace vexlon {

struct Host;

// The boxes of the part and image gates.
inline const Box kNoPartBox{"请选择并确认芯片型号！", BoxIcon::Information, BoxButtons::Ok};
inline const Box kNoImageBox{"请加载目标文件！", BoxIcon::Information, BoxButtons::Ok};

// Why a command started nothing.
enum class CommandRefusal : std::uint8_t {
    None,
    Records,         // the records the operator requires cannot be kept
    NoPart,          // no part chosen
    NoImage,         // no object file loaded
    Settings,        // a settings field is not a number
    ChannelOneBusy,  // a read while channel 1 runs another operation
};

// The refusal's name as scripts read it ("no-part", ...); empty for None.
const char* RefusalCode(CommandRefusal refusal);

// What a command did: refused with the box it showed, or started on these channels (none when
// no idle connected unit took it).
struct CommandResult {
    CommandId command;
    CommandRefusal refusal = CommandRefusal::None;
    std::optional<Box> box;    // the box the refusal showed
    std::uint8_t started = 0;  // bit n - 1: channel n started
    bool Refused() const { return refusal != CommandRefusal::None; }
};

// A command of the table with its steps and gates; a refusal's box is shown through Dialogs.
// The firmware upgrade, the off-line start and the read of an address range have entry points
// of their own.
CommandResult RunCommand(Host& host, CommandId id);
// The read of an address range on channel 1 without its dialog; an address that is not a
// number is refused (Settings) with the box the dialog would show.
CommandResult RunReadAddress(Host& host, const std::string& addressText, int length);

void SpdBtnDownLoadClick(Host& host);
void AutoSpdBtnClick(Host& host);
void SpdBtnBlankChkClick(Host& host);
void SpdBtnEraseClick(Host& host);
void SpdBtnProgClick(Host& host);
void SpdBtnVerifyClick(Host& host);
void SpdBtnWrtOPBClick(Host& host);
void ReadOptionByte1Click(Host& host);
void ReadDU32diChipID1Click(Host& host);
void ReadChipMemory1Click(Host& host);
void ReadAddress1Click(Host& host);
void BitBtnFindDevClick(Host& host);
void ClearInformation1Click(Host& host);
// Copies the text selected in the log pane; nothing when nothing is selected.
void CopytoCli1Click(Host& host, const std::string& selectedText);
void About1Click(Host& host);

// Key preview: Space and Enter run Auto; the key still reaches the focused control.
void FormKeyPress(Host& host, char key);

}  // namespace vexlon
