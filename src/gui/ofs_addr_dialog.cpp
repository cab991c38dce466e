// "设置BIN文件偏移地址": where a binary file's first byte goes.
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "gui/form_dialogs.h"
#include "host/host.h"
#include "job/image_buffers.h"

namespace vexlon::gui {

// Runs the offset dialog modally on the stack, with the edit filled from the form's EditOfsAddr
// text.
void RunOfsAddrDialog(QWidget* parent, Host& host, ModalForm& model) {
    auto& form = static_cast<FormOfsAddr&>(model);
    QDialog dialog(parent);
    dialog.setObjectName("FormOfsAddr");
    dialog.setWindowTitle(QString::fromUtf8("设置BIN文件偏移地址"));
    dialog.setFixedSize(380, 100);
    auto* label = new QLabel(QString::fromUtf8("设置BIN文件偏移地址：         "), &dialog);
    label->setGeometry(10, 12, 180, 24);
    auto* edit = new QLineEdit(QString::fromStdString(form.EditOfsAddr.text), &dialog);
    edit->setObjectName("EditOfsAddr");
    edit->setGeometry(190, 12, 180, 24);
    auto* ok = new QPushButton("OK", &dialog);
    ok->setObjectName("BitBtn1");
    ok->setGeometry(150, 56, 80, 28);
    // The edit's text is written into the form before the handler runs, so FormOfsAddrBitBtn1Click
    // sees the new offset. Closing the dialog any way other than OK leaves the form unchanged.
    QObject::connect(ok, &QPushButton::clicked, &dialog, [&] {
        form.EditOfsAddr.text = edit->text().toStdString();
        FormOfsAddrBitBtn1Click(host);
        dialog.accept();
    });
    dialog.exec();
}

}  // namespace vexlon::gui
