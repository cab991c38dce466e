#include "gui/hold_setting_store.h"

#include <QSettings>

#include "app/host.h"

namespace vexlon::gui {

HoldSetting LoadHoldSetting() {
    QSettings store;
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
    QSettings store;
    store.setValue(kHoldOnKey, host.hold.setting.on);
    store.setValue(kHoldAfterKey, host.hold.setting.after);
}

}  // namespace vexlon::gui
