/*
 * Parents the dialogs to the main window, has the window brought up to date before any of them
 * asks, and then shows the window.
 */
#include "gui/window_start.h"

#include "gui/gui_dialogs.h"
#include "gui/main_window.h"

namespace vexlon::gui {

void ShowWithDialogs(MainWindow& window, GuiDialogs& dialogs) {
    dialogs.SetParent(&window);
    dialogs.SetRenderBeforeAsking([&window] { window.SyncAll(); });
    window.show();
}

}  // namespace vexlon::gui
