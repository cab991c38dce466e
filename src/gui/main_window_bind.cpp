// The binders between control models and widgets.
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

#include "gui/main_window.h"

namespace vexlon::gui {

namespace {

// Shared by the check box, edit, spin box and radio group syncs, so each of these shows and
// enables its widget from the model on every sync pass; the label's sync sets visibility only and
// leaves it enabled.
void SyncControl(QWidget* w, const Control& model) {
    w->setVisible(model.visible);
    w->setEnabled(model.enabled);
}

}  // namespace

QCheckBox* MainWindow::BindCheck(QWidget* parent, const char* name, const QString& caption,
                                 CheckBox& model, const QRect& geometry,
                                 std::function<void(Host&)> onClick) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    box->setGeometry(geometry);
    // QCheckBox::clicked comes from the operator, not from setChecked, and the syncing_ test also
    // drops any click that arrives during a sync pass. The model takes the new state before Run,
    // so the handler reads it, and Run's SyncAll then draws every control from the model.
    connect(box, &QCheckBox::clicked, this, [this, &model, onClick](bool checked) {
        if (syncing_) return;
        model.checked = checked;
        Run([&](Host& h) {
            if (onClick) onClick(h);
        });
    });
    // The sync keeps a reference to the model, so the model must live as long as the window does.
    syncs_.push_back([box, &model] {
        SyncControl(box, model);
        box->setChecked(model.checked);
    });
    return box;
}

QLineEdit* MainWindow::BindEdit(QWidget* parent, const char* name, Edit& model,
                                const QRect& geometry, std::function<void(Host&)> onChange) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setGeometry(geometry);
    // A maxLength of zero or below leaves Qt's own limit in place.
    if (model.maxLength > 0) edit->setMaxLength(model.maxLength);
    // textEdited fires only for typing, not for setText, so writing the model's text back to the
    // edit does not come round again. Without onChange the text goes into the model but nothing is
    // run or synced.
    connect(edit, &QLineEdit::textEdited, this, [this, &model, onChange](const QString& text) {
        if (syncing_) return;
        model.text = text.toStdString();
        if (onChange) Run(onChange);
    });
    syncs_.push_back([edit, &model] {
        SyncControl(edit, model);
        const QString text = QString::fromStdString(model.text);
        // The comparison keeps the cursor and the undo history while the operator types, since
        // setText would move the cursor to the end on each sync.
        if (edit->text() != text) edit->setText(text);
    });
    return edit;
}

QSpinBox* MainWindow::BindSpin(QWidget* parent, const char* name, SpinEdit& model,
                               const QRect& geometry) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(name);
    spin->setGeometry(geometry);
    spin->setRange(model.minValue, model.maxValue);
    spin->setSingleStep(model.increment);
    // valueChanged also fires for setValue during a sync, hence the guard. No Run follows, so a
    // new value only reaches the model and waits for the next sync to be drawn.
    connect(spin, &QSpinBox::valueChanged, this, [this, &model](int value) {
        if (!syncing_) model.value = value;
    });
    syncs_.push_back([spin, &model] {
        SyncControl(spin, model);
        // The range is set before the value so that it does not clamp the value: with an old range
        // of 1..10 and a new one of 1..100 holding 50, setting the value first would turn it into
        // 10.
        spin->setRange(model.minValue, model.maxValue);
        spin->setValue(model.value);
    });
    return spin;
}

QGroupBox* MainWindow::BindRadioGroup(QWidget* parent, const char* name, const QString& title,
                                      const QStringList& items, RadioGroup& model,
                                      const QRect& geometry, std::function<void(Host&)> onClick) {
    auto* group = new QGroupBox(title, parent);
    group->setObjectName(name);
    group->setGeometry(geometry);
    auto* buttons = new QButtonGroup(group);
    // The title takes 18 px and the remaining height is split into rows. A group 105 px high with
    // 3 items gets rows of (105 - 18) / 3 = 29, with the radios at y 16, 45 and 74. An empty list
    // divides by 1, not 0.
    const int rowHeight =
        (geometry.height() - 18) / std::max<int>(1, static_cast<int>(items.size()));
    for (int i = 0; i < items.size(); ++i) {
        auto* radio = new QRadioButton(items[i], group);
        radio->setGeometry(8, 16 + i * rowHeight, geometry.width() - 16, rowHeight);
        // Each button's id is its index in items, so it maps straight to model.itemIndex.
        buttons->addButton(radio, i);
    }
    connect(buttons, &QButtonGroup::idClicked, this, [this, &model, onClick](int id) {
        if (syncing_) return;
        model.itemIndex = id;
        Run([&](Host& h) {
            if (onClick) onClick(h);
        });
    });
    syncs_.push_back([group, buttons, &model] {
        SyncControl(group, model);
        // An itemIndex with no matching button leaves the current choice as it is. The group is
        // exclusive, so checking one button unchecks the others.
        if (auto* b = buttons->button(model.itemIndex)) b->setChecked(true);
    });
    return group;
}

QLabel* MainWindow::BindLabel(QWidget* parent, const char* name, Label& model,
                              const QRect& geometry) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setGeometry(geometry);
    // The caption is read again on every sync pass, so a label always shows the model's current
    // text.
    syncs_.push_back([label, &model] {
        label->setVisible(model.visible);
        label->setText(QString::fromStdString(model.caption));
    });
    return label;
}

// A fixed caption that is not named, not bound to a model and not part of any sync.
void MainWindow::AddLabel(QWidget* parent, const QString& text, const QRect& geometry) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(geometry);
}

}  // namespace vexlon::gui
