// Plays the operator at the real dialogs, message boxes and pop-up menus the window opens.
// Each step names the modal widget it expects; the driver looks for it through
// QApplication::activeModalWidget (and activePopupWidget for menus) on a zero-time timer, and
// again every few milliseconds, from inside the nested event loop the widget runs, and then
// works it with QTest mouse and key events. A modal widget that no step expects fails the test
// and is closed, so that no test hangs on a box nobody answers.
#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <deque>
#include <functional>
#include <vector>

class QAbstractButton;
class QWidget;

namespace vexlon::test {

class DialogDriver : public QObject {
  public:
    using Step = std::function<void(QWidget*)>;
    // What a step saw of a widget before it worked it.
    struct Seen {
        QString kind;     // object name, or "QMessageBox" / "QMenu"
        QString caption;  // window title
        QString text;     // a box's text
    };

    DialogDriver();
    ~DialogDriver() override;

    // Queues a step for the next modal widget: expected is the dialog's object name,
    // "QMessageBox" for a message box or "QMenu" for a pop-up menu.
    DialogDriver& Then(const QString& expected, Step step);
    // Shorthands for boxes: press the button with that standard role.
    DialogDriver& ThenBox(QMessageBox::StandardButton button);
    // Closes the box with the Escape key.
    DialogDriver& ThenBoxEscape();

    // Every queued step has run.
    bool Done() const { return steps_.empty(); }
    std::size_t Pending() const { return steps_.size(); }
    // The widgets the steps worked, in order.
    const std::vector<Seen>& seen() const { return seen_; }
    // The caption of the last widget of that kind a step worked.
    QString CaptionOf(const QString& kind) const;

    // Operator actions.
    static void Click(QWidget* widget);
    // A right click, with the context-menu request that follows it.
    static void RightClick(QWidget* widget);
    // Clicks into the field, selects all it holds and types the text over it.
    static void Type(QWidget* field, const QString& text);
    static void PressKey(QWidget* widget, int key);
    // The dialog's button named so, or showing that text.
    static QAbstractButton* Button(QWidget* dialog, const QString& nameOrText);
    static void ClickButton(QWidget* dialog, const QString& nameOrText);
    static void ChooseMenuItem(QWidget* menu, const QString& text);

  private:
    struct Queued {
        QString expected;
        Step step;
    };
    void Poll();
    static QString KindOf(QWidget* widget);
    static void Dismiss(QWidget* widget);

    std::deque<Queued> steps_;
    std::vector<Seen> seen_;
    std::vector<QPointer<QWidget>> working_;  // widgets a step is working now (nested)
    QTimer watch_;
};

}  // namespace vexlon::test
