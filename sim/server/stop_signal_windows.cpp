#include <windows.h>

#include "stop_signal.h"

namespace vexlon::sim {

namespace {

HANDLE stopEvent = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD type) {
    switch (type) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            SetEvent(stopEvent);
            return TRUE;
        case CTRL_CLOSE_EVENT:
            // Windows ends the program when this returns: give the server the moment it needs
            // to close its ports and remove its table (the process ends sooner when it is done).
            SetEvent(stopEvent);
            Sleep(2000);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

bool InstallStopSignals(StopWatch& watch) {
    stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!stopEvent || !SetConsoleCtrlHandler(OnConsoleEvent, TRUE)) return false;
    watch = stopEvent;
    return true;
}

}  // namespace vexlon::sim
