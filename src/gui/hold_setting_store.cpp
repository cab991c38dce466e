#include "gui/hold_setting_store.h"

#include <QSettings>

#include "host/host.h"

namespace vexlon::gui {

namespace {

// An ini file of the window's own: ~/.config/Vexlon200RNQ/window.ini on Linux, the same under
// the roaming application data on Windows.
QSettings Store() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, "Vexlon200RNQ", "window");
}

}  // namespace

HoldSetting LoadHoldSetting() {
    QSettings store = Store();
    HoldSetting s;
    s.on = store.value(kHoldOnKey, false).toBool();
    bool ok = false;
    const int after = store.value(kHoldAfterKey, kHoldAfterDefault).toInt(&ok);
    if (ok && after >= kHoldAfterMin && after <= kHoldAfterMax) s.after = after;
    return s;
}

void RestoreHoldSetting(Host& host) {
    SetHoldSetting(host, LoadHoldSetting());
}

void ApplyHoldSetting(Host& host, const HoldSetting& setting) {
    SetHoldSetting(host, setting);
    QSettings store = Store();
    store.setValue(kHoldOnKey, host.hold.setting.on);
    store.setValue(kHoldAfterKey, host.hold.setting.after);
}

}  // namespace vexlon::gui
