/*
 * Drives modal dialogs, message boxes and popup menus in GUI tests from a queue of expected widget
 * kinds, each paired with a step to run on it. A 10-ms timer, plus a zero-delay poll after each
 * queued step, looks at the active popup or visible modal widget. If its kind matches the front of
 * the queue, the step runs on it. Otherwise a test failure naming the widget is recorded and the
 * widget is dismissed. Steps still queued when the driver is destroyed fail the test. The static
 * helpers send clicks and keys through QTest.
 */
#include "dialog_driver.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTest>
#include <algorithm>

namespace vexlon::test {

namespace {

constexpr int kWatchMs = 10;

QWidget* OpenModal() {
    // A popup menu comes first, because it can be open over a modal dialog.
    if (QWidget* popup = QApplication::activePopupWidget()) return popup;
    QWidget* modal = QApplication::activeModalWidget();
    return modal && modal->isVisible() ? modal : nullptr;
}

}  // namespace

DialogDriver::DialogDriver() {
    watch_.setInterval(kWatchMs);
    connect(&watch_, &QTimer::timeout, this, &DialogDriver::Poll);
    watch_.start();
}

DialogDriver::~DialogDriver() {
    // Each step whose widget never opened is reported as its own failure.
    for (const Queued& q : steps_)
        ADD_FAILURE() << "no " << q.expected.toStdString() << " opened for a queued step";
}

DialogDriver& DialogDriver::Then(const QString& expected, Step step) {
    steps_.push_back({expected, std::move(step)});
    // Polls at once, in case the expected widget is already open.
    QTimer::singleShot(0, this, &DialogDriver::Poll);
    return *this;
}

DialogDriver& DialogDriver::ThenBox(QMessageBox::StandardButton button) {
    return Then("QMessageBox", [button](QWidget* w) {
        auto* box = static_cast<QMessageBox*>(w);
        QAbstractButton* b = box->button(button);
        // ASSERT_NE returns only from this lambda, so a missing button skips the click.
        ASSERT_NE(b, nullptr) << "the box has no such button: " << box->text().toStdString();
        Click(b);
    });
}

DialogDriver& DialogDriver::ThenBoxEscape() {
    return Then("QMessageBox", [](QWidget* w) { PressKey(w, Qt::Key_Escape); });
}

// Message boxes and menus are named by type, other widgets by object name, so a step for a dialog
// must expect its object name.
QString DialogDriver::KindOf(QWidget* widget) {
    if (qobject_cast<QMessageBox*>(widget)) return "QMessageBox";
    if (qobject_cast<QMenu*>(widget)) return "QMenu";
    return widget->objectName();
}

void DialogDriver::Dismiss(QWidget* widget) {
    if (auto* box = qobject_cast<QMessageBox*>(widget)) {
        // The escape button is preferred, so an unexpected box closes as if Escape had been
        // pressed.
        if (box->escapeButton()) {
            box->escapeButton()->click();
            return;
        }
    }
    if (auto* dialog = qobject_cast<QDialog*>(widget))
        dialog->reject();
    else
        widget->close();
}

void DialogDriver::Poll() {
    QWidget* open = OpenModal();
    if (!open) return;
    // A step that runs a nested event loop lets the timer call Poll while its widget is still
    // open, and that widget must not be judged a second time.
    for (const auto& w : working_)
        if (w == open) return;  // its step is still at work on it
    const QString kind = KindOf(open);
    if (steps_.empty() || steps_.front().expected != kind) {
        const auto* box = qobject_cast<QMessageBox*>(open);
        ADD_FAILURE() << "unexpected " << kind.toStdString() << " \""
                      << open->windowTitle().toStdString() << "\""
                      << (box ? " saying \"" + box->text().toStdString() + "\"" : "")
                      << (steps_.empty() ? ""
                                         : ", expected " + steps_.front().expected.toStdString());
        Dismiss(open);
        return;
    }
    // Popped before running, so a step may queue further steps and a nested Poll already sees the
    // next one.
    Step step = std::move(steps_.front().step);
    steps_.pop_front();
    const auto* box = qobject_cast<QMessageBox*>(open);
    // Records kind, title and text for CaptionOf.
    seen_.push_back({kind, open->windowTitle(), box ? box->text() : QString()});
    working_.push_back(open);
    step(open);
    working_.pop_back();
    // The next step may be for a widget that is already open (the same dialog again, or a box
    // the step opened and closed): look at once rather than after the next interval.
    if (!steps_.empty()) QTimer::singleShot(0, this, &DialogDriver::Poll);
}

namespace {

// Where the operator clicks: a radio button or a check box reacts on its box and its caption
// only, not on the empty rest of its width.
QPoint ClickPoint(QWidget* widget) {
    // A 100x20 check box is clicked at (8, 10). A widget narrower than 9 pixels is clicked on its
    // last column.
    if (qobject_cast<QRadioButton*>(widget) || qobject_cast<QCheckBox*>(widget))
        return {std::min(8, widget->width() - 1), widget->height() / 2};
    return widget->rect().center();
}

}  // namespace

void DialogDriver::Click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, ClickPoint(widget));
}

void DialogDriver::RightClick(QWidget* widget) {
    // The desktop follows a right press with a context-menu request; QTest sends only the
    // mouse events, so the request is sent here as the platform would.
    const QPoint at = ClickPoint(widget);
    QTest::mousePress(widget, Qt::RightButton, {}, at);
    if (widget) {
        // Sent between press and release, as the platform does.
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
        QApplication::sendEvent(widget, &request);
    }
    QTest::mouseRelease(widget, Qt::RightButton, {}, at);
}

QString DialogDriver::CaptionOf(const QString& kind) const {
    // Searches newest first, so a kind seen twice gives its latest caption, and an unseen kind
    // gives an empty string.
    for (auto it = seen_.rbegin(); it != seen_.rend(); ++it)
        if (it->kind == kind) return it->caption;
    return {};
}

void DialogDriver::Type(QWidget* field, const QString& text) {
    Click(field);
    QWidget* target = field;
    // A spin box takes keys in its inner line edit. Ctrl+A and Delete clear the old text before
    // typing.
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(field)) target = spin->findChild<QLineEdit*>();
    QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(target, Qt::Key_Delete);
    QTest::keyClicks(target, text);
}

void DialogDriver::PressKey(QWidget* widget, int key) {
    QWidget* target = QApplication::focusWidget();
    // Keys go to the focused widget only when it is in the same window as the given widget.
    if (!target || target->window() != widget->window()) target = widget;
    QTest::keyClick(target, static_cast<Qt::Key>(key));
}

QAbstractButton* DialogDriver::Button(QWidget* dialog, const QString& nameOrText) {
    // Returns the first button whose object name or text matches, searching all descendants.
    for (auto* b : dialog->findChildren<QAbstractButton*>())
        if (b->objectName() == nameOrText || b->text() == nameOrText) return b;
    return nullptr;
}

void DialogDriver::ClickButton(QWidget* dialog, const QString& nameOrText) {
    QAbstractButton* b = Button(dialog, nameOrText);
    ASSERT_NE(b, nullptr) << "no button " << nameOrText.toStdString() << " in "
                          << dialog->objectName().toStdString();
    Click(b);
}

void DialogDriver::ChooseMenuItem(QWidget* menuWidget, const QString& text) {
    auto* menu = qobject_cast<QMenu*>(menuWidget);
    // A widget that is not a menu fails and returns before any click.
    ASSERT_NE(menu, nullptr);
    for (QAction* a : menu->actions()) {
        if (a->text() == text) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
            return;
        }
    }
    ADD_FAILURE() << "no menu item " << text.toStdString();
}

}  // namespace vexlon::test
