// The Dialogs of the window: Qt message boxes and file dialogs, and the modal forms rendered
// from their core models.
#pragma once

#include <QWidget>
#include <functional>

#include "core/dialogs.h"

namespace vexlon {
struct Host;
}

namespace vexlon::gui {

class GuiDialogs : public Dialogs {
  public:
    void SetHost(Host* host) { host_ = host; }
    void SetParent(QWidget* parent) { parent_ = parent; }
    // Brings the window up to date before a box or a form opens: the steps a command took
    // before it asked (the page shown, the focus) are what the operator sees behind it.
    void SetRenderBeforeAsking(std::function<void()> render) { render_ = std::move(render); }

    BoxAnswer MessageBox(const std::string& text, BoxIcon icon, BoxButtons buttons) override;
    std::optional<FileDialogResult> OpenFile(const FileDialogRequest& request) override;
    std::optional<FileDialogResult> SaveFile(const FileDialogRequest& request) override;
    void ShowModal(ModalForm& form) override;
    void Beep() override;
    void SetClipboard(const std::string& text) override;

  private:
    void Render() {
        if (render_) render_();
    }
    std::function<void()> render_;
    Host* host_ = nullptr;
    QWidget* parent_ = nullptr;
};

// "Desc|*.a;*.b|Desc2|*.c" -> Qt's "Desc (*.a *.b);;Desc2 (*.c)" entries, in order.
QStringList QtFilters(const std::string& filter);

}  // namespace vexlon::gui
