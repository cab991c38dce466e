/*
 * Builds a titled group box with one radio button per item, stacked 22 pixels apart. Each button
 * is added to a button group under its index. Hands back the group, and also the box when asked
 * for it.
 */
#include "gui/radio_group.h"

#include <QRadioButton>

namespace vexlon::gui {

QButtonGroup* RadioGroup(QWidget* parent, QGroupBox** box, const char* name, const char* title,
                         const std::vector<const char*>& items, const QRect& geometry) {
    auto* frame = new QGroupBox(QString::fromUtf8(title), parent);
    frame->setObjectName(name);
    frame->setGeometry(geometry);
    auto* group = new QButtonGroup(frame);
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto* r = new QRadioButton(QString::fromUtf8(items[i]), frame);
        r->setGeometry(10, 18 + static_cast<int>(i) * 22, geometry.width() - 20, 20);
        group->addButton(r, static_cast<int>(i));
    }
    if (box) *box = frame;
    return group;
}

}  // namespace vexlon::gui
