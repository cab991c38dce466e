// Serial numbers: the per-part number the programmer units insert, advanced by the host after
// good parts when the operator allows it, and the constant data the constant dialog writes into
// the image buffer.
#pragma once

#include <cstdint>
#include <string>

namespace vexlon {

struct Host;

// The start number as SNEdit1 shows it: "%u" in decimal display, else "0x%0.8x".
std::string SerialText(std::uint32_t value, bool decimal);

// "添加序列号功能": enables the serial-number fields and switches the function.
void CheckBoxSNClick(Host& host);
// "序列号十进制显示": rewrites the start number in decimal or hexadecimal.
void ChkBoxSNDPClick(Host& host);
// After a good part of an automatic run: the next number, when on-line numbering is allowed.
void AdvanceSerialNumber(Host& host);
// "设置固定SN初始数据": the constant dialog, once a part is chosen and an image loaded.
void ButtonCfgSNClick(Host& host);

// The constant dialog (host.configSN). FormShow runs before the dialog is shown; OK writes the
// constant and closes with Ok, or keeps the dialog open when there is nothing valid to write.
void ConfigSNFormShow(Host& host);
void ConfigSNRadioGrpSNClick(Host& host);
void ConfigSNBitBtnOKClick(Host& host);

}  // namespace vexlon
