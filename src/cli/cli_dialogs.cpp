/*
 * Answers every dialog without a person. A box's text is recorded and, unless it is listed in
 * unprinted, printed to standard error; file dialogs cancel and forms close.
 */
#include "cli/cli_dialogs.h"

#include <cstdio>

namespace vexlon::cli {

BoxAnswer CliDialogs::MessageBox(const std::string& text, BoxIcon icon, BoxButtons buttons) {
    boxes.push_back(text);
    const char* kind = icon == BoxIcon::Error     ? "error"
                       : icon == BoxIcon::Warning ? "warning"
                                                  : "note";
    if (!unprinted.count(text)) std::fprintf(stderr, "%s: %s\n", kind, text.c_str());
    // YesAbort gets Abort, YesNo gets No, and any other set of buttons gets Ok.
    if (buttons == BoxButtons::YesAbort) return BoxAnswer::Abort;
    return buttons == BoxButtons::YesNo ? BoxAnswer::No : BoxAnswer::Ok;
}

std::optional<FileDialogResult> CliDialogs::OpenFile(const FileDialogRequest&) {
    return std::nullopt;
}

std::optional<FileDialogResult> CliDialogs::SaveFile(const FileDialogRequest&) {
    return std::nullopt;
}

void CliDialogs::ShowModal(ModalForm& form) {
    form.modalResult = ModalForm::Result::Closed;
}

}  // namespace vexlon::cli
