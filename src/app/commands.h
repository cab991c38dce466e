// The main window's commands: the gates every command passes, the settings snapshot, and the
// start of the operation on every connected idle channel or on channel 1.
#pragma once

#include <string>

namespace vexlon {

struct Host;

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
