// "Config Log File.": whether and how the run log is written at shut-down.
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "app/log_files.h"
#include "gui/form_dialogs.h"
#include "gui/radio_group.h"
#include "host/host.h"

namespace vexlon::gui {

// Renders the model into widgets and passes each click to the host, then renders again because the
// host may enable, disable or rewrite fields. RadioGroup returns the group boxes through its
// out-parameter, so render can enable or disable a whole group at once.
void RunLogCfgDialog(QWidget* parent, Host& host, ModalForm& model) {
    auto& form = static_cast<LogCfgForm&>(model);
    QDialog dialog(parent);
    dialog.setObjectName("LogCfgForm");
    dialog.setWindowTitle("Config Log File.");
    dialog.setFixedSize(420, 260);
    auto* enable = new QCheckBox(QString::fromUtf8("生成Logog文件"), &dialog);
    enable->setObjectName("CheckBoxLog");
    enable->setGeometry(10, 10, 200, 22);
    QGroupBox* creatBox = nullptr;
    QGroupBox* modBox = nullptr;
    auto* creat = RadioGroup(&dialog, &creatBox, "RadioGrpCreat", "Log文件生成方式",
                             {"系统自动生成Logo文件", "客户指定Log文件"}, QRect(10, 38, 190, 70));
    auto* mod =
        RadioGroup(&dialog, &modBox, "RadioGrpMod", "客户Log文件配置",
                   {"生成新的文件", "覆盖原文件", "追加到原文件尾部"}, QRect(210, 38, 200, 92));
    auto* label = new QLabel(QString::fromUtf8("指定Log文件名：       "), &dialog);
    label->setGeometry(10, 140, 120, 22);
    auto* name = new QLineEdit(&dialog);
    name->setObjectName("EditLogName");
    name->setGeometry(10, 164, 330, 24);
    auto* browse = new QPushButton(QString::fromUtf8("浏览"), &dialog);
    browse->setObjectName("SpeedButtonOP");
    browse->setGeometry(346, 164, 64, 24);
    auto* ok = new QPushButton("OK", &dialog);
    ok->setObjectName("OK");
    ok->setGeometry(160, 216, 100, 30);

    // The name field is rewritten only when it differs from the model. Typing already keeps the
    // two equal, so a render during typing leaves the cursor where it is, and only a change made
    // by the host replaces the text.
    auto render = [&] {
        enable->setChecked(form.CheckBoxLog.checked);
        creatBox->setEnabled(form.RadioGrpCreat.enabled);
        creat->button(form.RadioGrpCreat.itemIndex)->setChecked(true);
        modBox->setEnabled(form.RadioGrpMod.enabled);
        mod->button(form.RadioGrpMod.itemIndex)->setChecked(true);
        name->setEnabled(form.EditLogName.enabled);
        if (name->text().toStdString() != form.EditLogName.text)
            name->setText(QString::fromStdString(form.EditLogName.text));
        browse->setEnabled(form.SpeedButtonOP.enabled);
    };
    // Each keystroke goes straight into the model, so the host's handlers always see the current
    // name without a separate take step.
    QObject::connect(name, &QLineEdit::textEdited, &dialog,
                     [&](const QString& t) { form.EditLogName.text = t.toStdString(); });
    // The host may enable or disable the groups, the name field and the browse button in response
    // to this click.
    QObject::connect(enable, &QCheckBox::clicked, &dialog, [&](bool checked) {
        form.CheckBoxLog.checked = checked;
        CheckBoxLogClick(host);
        render();
    });
    QObject::connect(creat, &QButtonGroup::idClicked, &dialog, [&](int id) {
        form.RadioGrpCreat.itemIndex = id;
        RadioGrpCreatClick(host);
        render();
    });
    // The mode group only records the choice; there is no host call and no render.
    QObject::connect(mod, &QButtonGroup::idClicked, &dialog,
                     [&](int id) { form.RadioGrpMod.itemIndex = id; });
    // The host may put a chosen file name into the model; render then shows it in the name field.
    QObject::connect(browse, &QPushButton::clicked, &dialog, [&] {
        SpeedButtonOPClick(host);
        render();
    });
    // The result is cleared first, so a value left from an earlier press cannot close the dialog.
    // Only OKClick setting Ok accepts; otherwise the focus goes to the name field.
    QObject::connect(ok, &QPushButton::clicked, &dialog, [&] {
        form.modalResult = ModalForm::Result::None;
        OKClick(host);
        if (form.modalResult == ModalForm::Result::Ok)
            dialog.accept();
        else
            name->setFocus();
    });
    // The widgets are filled from the model before the dialog is shown.
    render();
    dialog.exec();
}

}  // namespace vexlon::gui
