#include "cli/cli_dialogs.h"

#include <algorithm>
#include <cstdio>

namespace vexlon::cli {

BoxAnswer CliDialogs::MessageBox(const std::string& text, BoxIcon icon, BoxButtons buttons) {
    boxes.push_back(text);
    const char* kind = icon == BoxIcon::Error     ? "error"
                       : icon == BoxIcon::Warning ? "warning"
                                                  : "note";
    if (!unprinted.count(text)) std::fprintf(stderr, "%s: %s\n", kind, text.c_str());
    if (buttons == BoxButtons::YesAbort) return BoxAnswer::Abort;
    return buttons == BoxButtons::YesNo ? BoxAnswer::No : BoxAnswer::Ok;
}

std::optional<FileDialogResult> CliDialogs::OpenFile(const FileDialogRequest& request) {
    if (openPaths.empty()) return std::nullopt;
    FileDialogResult r{openPaths.front(), request.filterIndex};
    openPaths.pop_front();
    return r;
}

std::optional<FileDialogResult> CliDialogs::SaveFile(const FileDialogRequest& request) {
    if (savePaths.empty()) return std::nullopt;
    FileDialogResult r{savePaths.front(), request.filterIndex};
    savePaths.pop_front();
    return r;
}

void CliDialogs::ShowModal(ModalForm& form) {
    auto it = formScripts.find(form.FormName());
    if (it != formScripts.end())
        it->second(form);
    else
        form.modalResult = ModalForm::Result::Closed;
}

bool CliDialogs::Shown(const std::string& text) const {
    return std::find(boxes.begin(), boxes.end(), text) != boxes.end();
}

}  // namespace vexlon::cli
