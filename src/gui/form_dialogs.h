// The modal forms of the system rendered as Qt dialogs, chosen by the form's name.
#pragma once

#include <QWidget>

#include "core/dialogs.h"

namespace vexlon {
struct Host;
}

namespace vexlon::gui {

// Shows the dialog of the form modally (its own event loop keeps the channels working) and
// returns when it is closed; the form model then holds the result.
void RunFormDialog(QWidget* parent, Host& host, ModalForm& form);

// One function per form, each in its own file.
void RunOptionDialog(QWidget* parent, Host& host, ModalForm& form);
void RunSetAddressDialog(QWidget* parent, Host& host, ModalForm& form);
void RunAboutDialog(QWidget* parent, Host& host, ModalForm& form);
void RunChipSelDialog(QWidget* parent, Host& host, ModalForm& form);
void RunOfsAddrDialog(QWidget* parent, Host& host, ModalForm& form);
void RunConfigSNDialog(QWidget* parent, Host& host, ModalForm& form);
void RunLogCfgDialog(QWidget* parent, Host& host, ModalForm& form);

}  // namespace vexlon::gui
