// "Specify Read Address": start address and length of the read.
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "app/set_address_form.h"
#include "gui/form_dialogs.h"

namespace vexlon::gui {

void RunSetAddressDialog(QWidget* parent, Host& host, ModalForm& model) {
    // The model is cast to the set address form; its fields seed the widgets and receive the
    // edited values.
    auto& form = static_cast<TSetAddressForm&>(model);
    QDialog dialog(parent);
    dialog.setObjectName("TSetAddressForm");
    dialog.setWindowTitle("Specify Read Address");
    dialog.setFixedSize(360, 120);
    auto* l1 = new QLabel(QString::fromUtf8("设置需要读取的首地址：  "), &dialog);
    l1->setGeometry(10, 10, 190, 24);
    auto* address = new QLineEdit(QString::fromStdString(form.EditAddr.text), &dialog);
    address->setObjectName("EditAddr");
    address->setGeometry(200, 10, 150, 24);
    auto* l2 = new QLabel(QString::fromUtf8("设置需要读取的数据长度：  "), &dialog);
    l2->setGeometry(10, 42, 190, 24);
    auto* length = new QSpinBox(&dialog);
    length->setObjectName("SpinEditRD");
    length->setRange(form.SpinEditRD.minValue, form.SpinEditRD.maxValue);
    length->setSingleStep(form.SpinEditRD.increment);
    length->setValue(form.SpinEditRD.value);
    length->setGeometry(200, 42, 150, 24);
    auto* ok = new QPushButton("OK", &dialog);
    ok->setGeometry(140, 80, 80, 28);
    // exec() below blocks until the dialog closes, so the captured form, host and widgets are
    // still alive on every click. The edits are copied into the form before its OK handler runs,
    // so the handler sees them.
    QObject::connect(ok, &QPushButton::clicked, &dialog, [&] {
        form.EditAddr.text = address->text().toStdString();
        form.SpinEditRD.value = length->value();
        form.BitBtnOKClick(host);
        dialog.accept();
    });
    // Closing the window any other way skips the lambda, so the form keeps its old values.
    dialog.exec();
}

}  // namespace vexlon::gui
