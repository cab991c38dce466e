// The name the program gives itself towards the desktop.
#pragma once

namespace vexlon::gui {

// Sets the application title. No display name is set: the desktop would append it to the
// caption of the window and of every dialog, whose captions are fixed texts.
void SetApplicationTitle();

}  // namespace vexlon::gui
