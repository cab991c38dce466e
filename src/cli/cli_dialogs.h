// Dialogs that never ask: message boxes become lines on standard error (a verify mismatch is
// answered Abort after it is logged), file dialogs and forms answer from the command line.
#pragma once

#include <deque>
#include <functional>
#include <map>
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
    std::deque<std::string> openPaths;
    std::deque<std::string> savePaths;
    std::map<std::string, std::function<void(ModalForm&)>> formScripts;

    BoxAnswer MessageBox(const std::string& text, BoxIcon icon, BoxButtons buttons) override;
    std::optional<FileDialogResult> OpenFile(const FileDialogRequest& request) override;
    std::optional<FileDialogResult> SaveFile(const FileDialogRequest& request) override;
    void ShowModal(ModalForm& form) override;
    void Beep() override {}
    void SetClipboard(const std::string&) override {}

    bool Shown(const std::string& text) const;
};

}  // namespace vexlon::cli
