// The last steps of the window program's start, shared by the program and its window tests so
// that both run exactly the same wiring.
#pragma once

namespace vexlon::gui {

class GuiDialogs;
class MainWindow;

// Ties the dialogs to the window and shows it: boxes and forms open over the window, and the
// window is brought up to date before any of them asks, so that the operator answers with the
// steps that led to the question in view.
void ShowWithDialogs(MainWindow& window, GuiDialogs& dialogs);

}  // namespace vexlon::gui
