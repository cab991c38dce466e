// The about box.
#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include "app/about_form.h"
#include "gui/form_dialogs.h"

namespace vexlon::gui {

// Shows the product and version lines in a fixed-size modal box; exec blocks until it closes, and
// the model's result is set to Ok however it was closed, by the button or by the window's close
// control.
void RunAboutDialog(QWidget* parent, Host& /*host*/, ModalForm& model) {
    QDialog dialog(parent);
    dialog.setObjectName("TAboutForm");
    dialog.setWindowTitle("About");
    dialog.setFixedSize(320, 140);
    auto* product = new QLabel(TAboutForm::kProductLine, &dialog);
    product->setGeometry(20, 20, 280, 24);
    auto* version = new QLabel(TAboutForm::kVersionLine, &dialog);
    version->setGeometry(20, 50, 280, 24);
    auto* ok = new QPushButton("OK", &dialog);
    ok->setGeometry(120, 94, 80, 28);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    dialog.exec();
    model.modalResult = ModalForm::Result::Ok;
}

}  // namespace vexlon::gui
