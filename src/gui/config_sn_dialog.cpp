// "Config S/N Constant": fixed bytes written into the image at an address.
#include <QButtonGroup>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "gui/form_dialogs.h"
#include "gui/radio_group.h"
#include "host/host.h"
#include "job/serial_numbers.h"

namespace vexlon::gui {

// Keeps the form's model and the widgets in step. render copies the model into the widgets and
// take copies them back, and every host call sits between the two. The dialog runs its own event
// loop until OK is accepted or Cancel is pressed; the model then holds the result.
void RunConfigSNDialog(QWidget* parent, Host& host, ModalForm& model) {
    // RunFormDialog picks this function by the form's name, so the model is taken to be a
    // ConfigSNForm.
    auto& form = static_cast<ConfigSNForm&>(model);
    QDialog dialog(parent);
    dialog.setObjectName("ConfigSNForm");
    dialog.setWindowTitle("Config S/N Constant");
    dialog.setFixedSize(460, 220);
    auto* l1 = new QLabel(QString::fromUtf8("数据存储首地址：   "), &dialog);
    l1->setGeometry(10, 10, 130, 24);
    auto* address = new QLineEdit(&dialog);
    address->setObjectName("AddrEditSN");
    address->setMaxLength(10);
    address->setGeometry(140, 10, 120, 24);
    auto* area = RadioGroup(&dialog, nullptr, "RadioGrpSN", " SN地址区域 ",
                            {"主数据地址区", "EEP数据地址区"}, QRect(10, 44, 210, 70));
    auto* format = RadioGroup(&dialog, nullptr, "RadioGroupFM", "数据格式",
                              {"字符串数据", "16进制数据"}, QRect(236, 44, 210, 70));
    auto* l2 = new QLabel(QString::fromUtf8("数据内容(16进制格式以空格分隔）：   "), &dialog);
    l2->setGeometry(10, 122, 300, 22);
    auto* data = new QLineEdit(&dialog);
    data->setObjectName("EditDataSN");
    data->setMaxLength(255);
    data->setGeometry(10, 146, 440, 24);
    // textEdited fires only on the user's edits, not on setText, so writing the upper-cased text
    // back does not call this handler again.
    QObject::connect(data, &QLineEdit::textEdited, &dialog, [data](const QString& t) {
        // The field forces letters to upper case as they are typed.
        if (t != t.toUpper()) data->setText(t.toUpper());
    });
    auto render = [&] {
        address->setText(QString::fromStdString(form.AddrEditSN.text));
        area->button(form.RadioGrpSN.itemIndex)->setChecked(true);
        format->button(form.RadioGroupFM.itemIndex)->setChecked(true);
        data->setText(QString::fromStdString(form.EditDataSN.text));
    };
    // The area index is not read here: the area click handler stores the clicked id in the model
    // itself, so the model already matches the checked area button.
    auto take = [&] {
        form.AddrEditSN.text = address->text().toStdString();
        form.EditDataSN.text = data->text().toStdString();
        form.RadioGroupFM.itemIndex = format->checkedId();
    };
    // The typed address, data and format are saved first so the host's handler sees them. Then the
    // new area goes into the model, the host reacts (it may rewrite the fields), and render shows
    // what the host left.
    QObject::connect(area, &QButtonGroup::idClicked, &dialog, [&](int id) {
        take();
        form.RadioGrpSN.itemIndex = id;
        ConfigSNRadioGrpSNClick(host);
        render();
    });
    auto* ok = new QPushButton("OK", &dialog);
    ok->setObjectName("BitBtnOK");
    ok->setGeometry(250, 182, 90, 28);
    auto* cancel = new QPushButton("Cancel", &dialog);
    cancel->setObjectName("BitBtnCancel");
    cancel->setGeometry(356, 182, 90, 28);
    // The host checks the entries and sets modalResult to Ok when it accepts them. Otherwise the
    // dialog stays open with the focus on the data field.
    QObject::connect(ok, &QPushButton::clicked, &dialog, [&] {
        take();
        ConfigSNBitBtnOKClick(host);
        if (form.modalResult == ModalForm::Result::Ok)
            dialog.accept();
        else
            data->setFocus();
    });
    // Cancel does not ask the host; it only records the result.
    QObject::connect(cancel, &QPushButton::clicked, &dialog, [&] {
        form.modalResult = ModalForm::Result::Cancel;
        dialog.reject();
    });
    // The widgets are filled from the model before the dialog is shown.
    render();
    dialog.exec();
}

}  // namespace vexlon::gui
