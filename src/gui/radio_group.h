// A titled box of radio buttons, one under the other, as the settings dialogs lay them out.
#pragma once

#include <QButtonGroup>
#include <QGroupBox>
#include <QRect>
#include <vector>

namespace vexlon::gui {

// The buttons are numbered from 0 in the returned group; the group's parent is the box, so
// box->setEnabled() greys the whole choice.
QButtonGroup* RadioGroup(QWidget* parent, QGroupBox** box, const char* name, const char* title,
                         const std::vector<const char*>& items, const QRect& geometry);

}  // namespace vexlon::gui
