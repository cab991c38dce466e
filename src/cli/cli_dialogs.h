// Dialogs that never ask: message boxes become lines on standard error (a verify mismatch is
// answered Abort after it is logged). The tool reaches files, parts and settings through the
// core's own entry points, so a file dialog that opens anyway is cancelled and a form closed.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/dialogs.h"

namespace vexlon::cli {

class CliDialogs : public Dialogs {
  public:
    std::vector<std::string> boxes;   // every message box text, in order
    std::set<std::string> unprinted;  // box texts kept off standard error

    BoxAnswer MessageBox(const std::string& text, BoxIcon icon, BoxButtons buttons) override;
    std::optional<FileDialogResult> OpenFile(const FileDialogRequest& request) override;
    std::optional<FileDialogResult> SaveFile(const FileDialogRequest& request) override;
    void ShowModal(ModalForm& form) override;
    void Beep() override {}
    void SetClipboard(const std::string&) override {}
};

}  // namespace vexlon::cli
