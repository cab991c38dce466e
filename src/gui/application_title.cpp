/*
 * Sets the application name only, leaving the display name unset.
 */
#include "gui/application_title.h"

#include <QCoreApplication>

namespace vexlon::gui {

void SetApplicationTitle() {
    QCoreApplication::setApplicationName("Vexlon200RNQ");
}

}  // namespace vexlon::gui
