// The settings snapshot: the window's programming options copied into the encodings the
// programmer units expect, before a command sends them.
#pragma once

#include <optional>

#include "core/dialogs.h"
#include "host/settings_table.h"

namespace vexlon {

struct Host;

// Reads every option control into ProgSettings, the part's flag bytes and the serial-number
// settings. False when a serial-number field is not a number: the operator has been told, the
// fields set before that step keep their new values, and the command must not start.
bool TakeSnapshot(Host& host);
// The same without the box: the box that refuses the command, if a field is not a number.
std::optional<Box> TakeSnapshotOrRefusal(Host& host);

// "限制烧写总数": the count field follows the box, and the limit switches at once.
void CheckBoxCtrlClick(Host& host);
// "自动芯片检测": the two settle-time fields follow the box.
void ChkBoxAutoClick(Host& host);
// The window's click on a settings box that enables others (EnablesOthers), for a front end that
// changed the box: the controls it enables follow it, and the count limit and the serial-number
// function switch at once, as they do for the window.
void EnablerClick(Host& host, CheckMember box);

}  // namespace vexlon
