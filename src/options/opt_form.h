// The option-byte editor: the write-protect block of the option area, edited bit by bit.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/dialogs.h"
#include "target/selected_chip.h"

namespace vexlon {

struct CfgCPTxOptForm : ModalForm {
    const char* FormName() const override { return "CfgCPTxOptForm"; }
    std::string caption;
    std::array<std::uint8_t, kOptionAreaSize> saved{};  // the area as it was when the dialog opened
    int selectedRow = 0;                                // 0..3: WRP0, WRP1, WPR2, WPR3
    std::uint8_t selectedMask = 1;
};

}  // namespace vexlon
