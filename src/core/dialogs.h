// Everything that asks the operator or talks to the desktop: message boxes, file dialogs, the
// small modal forms, the beep and the clipboard. The window implements it with widgets, tests
// script the answers, the command-line tool answers without asking.
#pragma once

#include <optional>
#include <string>

namespace vexlon {

enum class BoxIcon { Information, Warning, Error };
enum class BoxButtons { Ok, YesAbort, YesNo };
enum class BoxAnswer { Ok, Yes, Abort, No };

// A message box as the core decides it: what every front end shows, and what a caller that
// shows none is told.
struct Box {
    std::string text;
    BoxIcon icon = BoxIcon::Information;
    BoxButtons buttons = BoxButtons::Ok;
};

struct FileDialogRequest {
    std::string title;
    std::string filter;   // "Description|*.ext|Description|*.a;*.b"
    int filterIndex = 1;  // 1-based entry preselected
    std::string defaultExtension;
};

struct FileDialogResult {
    std::string path;
    int filterIndex = 1;  // 1-based entry the operator ended with
};

// A form model shown modally. The window renders it by name; tests script it by name.
// ModalResult() tells how it was closed.
class ModalForm {
  public:
    enum class Result { None, Ok, Cancel, No, Closed };
    virtual ~ModalForm() = default;
    virtual const char* FormName() const = 0;
    Result modalResult = Result::None;
};

class Dialogs {
  public:
    virtual ~Dialogs() = default;
    virtual BoxAnswer MessageBox(const std::string& text, BoxIcon icon, BoxButtons buttons) = 0;
    BoxAnswer Show(const Box& box) { return MessageBox(box.text, box.icon, box.buttons); }
    virtual std::optional<FileDialogResult> OpenFile(const FileDialogRequest& request) = 0;
    virtual std::optional<FileDialogResult> SaveFile(const FileDialogRequest& request) = 0;
    // Shows the form modally (a nested event loop keeps the channels working) and returns once
    // it is closed; the form's own handlers have run by then.
    virtual void ShowModal(ModalForm& form) = 0;
    virtual void Beep() = 0;
    virtual void SetClipboard(const std::string& text) = 0;
};

}  // namespace vexlon
