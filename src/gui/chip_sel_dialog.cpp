// The chip selection dialog: vendor radio buttons and the list of that vendor's parts.
#include <QButtonGroup>
#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

#include "gui/form_dialogs.h"
#include "job/chip_selection.h"

namespace vexlon::gui {

// The model must be a ChipSelForm; the dialog only mirrors it, and every choice goes to the form's
// handlers.
void RunChipSelDialog(QWidget* parent, Host& /*host*/, ModalForm& model) {
    auto& form = static_cast<ChipSelForm&>(model);
    QDialog dialog(parent);
    dialog.setObjectName("ChipSelForm");
    dialog.setWindowTitle(QString::fromUtf8("选择芯片"));
    dialog.setFixedSize(360, 330);
    auto* list = new QListWidget(&dialog);
    list->setObjectName("ListBoxCP");
    list->setGeometry(130, 10, 220, 270);
    // Index i of radios, names and captions is also the button's id in the group, which the click
    // handler maps to the form's handler for the same vendor.
    QRadioButton* radios[3];
    const char* names[3] = {"RadioButtonLKS", "RadioButtonCPT", "RadioButtonFG"};
    const char* captions[3] = {"凌鸥创新", "启攀微", "方为半导体"};
    auto* group = new QButtonGroup(&dialog);
    for (int i = 0; i < 3; ++i) {
        radios[i] = new QRadioButton(QString::fromUtf8(captions[i]), &dialog);
        radios[i]->setObjectName(names[i]);
        radios[i]->setGeometry(10, 10 + 30 * i, 110, 24);
        group->addButton(radios[i], i);
    }
    // Copies the model into the widgets: the three checked states, the list of parts and its
    // selected row; it runs once before exec and again after every vendor click.
    auto render = [&] {
        radios[0]->setChecked(form.RadioButtonLKS.checked);
        radios[1]->setChecked(form.RadioButtonCPT.checked);
        radios[2]->setChecked(form.RadioButtonFG.checked);
        // Emptying the list reports row -1 and filling it row 0 before the model's row is
        // shown; the model already holds the row to show, so those reports are not the
        // operator's choice.
        const QSignalBlocker quiet(list);
        list->clear();
        for (const auto& item : form.ListBoxCP.items)
            list->addItem(QString::fromStdString(item));
        list->setCurrentRow(form.ListBoxCP.itemIndex);
    };
    // The form changes its state for the chosen vendor, then render shows what it now holds.
    QObject::connect(group, &QButtonGroup::idClicked, &dialog, [&](int id) {
        if (id == 0) form.RadioButtonLKSClick();
        if (id == 1) form.RadioButtonCPTClick();
        if (id == 2) form.RadioButtonFGClick();
        render();
    });
    // Row changes the operator makes go straight into the model's itemIndex; the ones render
    // causes are blocked.
    QObject::connect(list, &QListWidget::currentRowChanged, &dialog,
                     [&](int row) { form.ListBoxCP.itemIndex = row; });
    auto* ok = new QPushButton("OK", &dialog);
    ok->setObjectName("BitBtnOK");
    ok->setGeometry(130, 292, 100, 28);
    auto* no = new QPushButton("No", &dialog);
    no->setObjectName("BitBtnNO");
    no->setGeometry(250, 292, 100, 28);
    QObject::connect(ok, &QPushButton::clicked, &dialog, [&] {
        form.BitBtnOKClick();
        dialog.accept();
    });
    // A double click on a part takes the same path as OK: the form's handler, then accept.
    QObject::connect(list, &QListWidget::itemDoubleClicked, ok, &QPushButton::click);
    // Closing the window by its own control calls neither the OK nor the No handler.
    QObject::connect(no, &QPushButton::clicked, &dialog, [&] {
        form.BitBtnNOClick();
        dialog.reject();
    });
    render();
    dialog.exec();
}

}  // namespace vexlon::gui
