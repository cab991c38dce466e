// The about box.
#pragma once

#include "core/dialogs.h"

namespace vexlon {

// A modal form that names itself "TAboutForm" and holds its product and version lines as
// constants.
struct TAboutForm : ModalForm {
    const char* FormName() const override { return "TAboutForm"; }
    static constexpr const char* kProductLine = "Vexlon200RNQ Flash MCU Programmer";
    static constexpr const char* kVersionLine = "Version V1.0";
};

}  // namespace vexlon
