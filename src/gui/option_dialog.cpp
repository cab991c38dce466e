// The option-byte editor: four rows of eight bit panels, set with the right mouse button.
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>

#include "gui/form_dialogs.h"
#include "host/host.h"
#include "target/opt_form.h"

namespace vexlon::gui {

namespace {

// A single bit cell of the editor. A press tells the form which row and bit it is, a right click
// also offers 0 or 1, and refresh_ then redraws every cell and row value.
class BitPanel : public QLabel {
  public:
    BitPanel(int row, int bit, CfgCPTxOptForm& form, std::function<void()> refresh, QWidget* parent)
        : QLabel(parent), row_(row), bit_(bit), form_(form), refresh_(std::move(refresh)) {
        setObjectName(QString("PnlP%1B%2").arg(row).arg(bit));
        setToolTip(QString::fromUtf8("用鼠标右键进行设定"));
        setFrameStyle(QFrame::Panel | QFrame::Raised);
        setAlignment(Qt::AlignCenter);
    }

  protected:
    // Every press selects the bit first, whatever the button, so a left click still moves the
    // form's selection; only the right button opens the menu. The 0 and 1 handlers run after
    // SelectBit. refresh_ runs even when the menu is dismissed and chosen is null.
    void mousePressEvent(QMouseEvent* event) override {
        form_.SelectBit(row_, bit_);
        if (event->button() != Qt::RightButton) return;
        QMenu menu;
        auto* zero = menu.addAction("0");
        zero->setObjectName("N03");
        auto* one = menu.addAction("1");
        one->setObjectName("N110");
        QAction* chosen = menu.exec(event->globalPosition().toPoint());
        if (chosen == zero) form_.N03Click();
        if (chosen == one) form_.N110Click();
        refresh_();
    }

  private:
    int row_;
    int bit_;
    CfgCPTxOptForm& form_;
    std::function<void()> refresh_;
};

}  // namespace

// Builds kRows rows, each with eight bit panels and a value label. Every widget registers a
// refresher, and refresh() runs all of them, so after any change every text is read again from the
// form.
void RunOptionDialog(QWidget* parent, Host& /*host*/, ModalForm& model) {
    auto& form = static_cast<CfgCPTxOptForm&>(model);
    QDialog dialog(parent);
    dialog.setObjectName("CfgCPTxOptForm");
    dialog.setWindowTitle(QString::fromStdString(form.caption));
    dialog.setFixedSize(560, 210);
    std::vector<std::function<void()>> refreshers;
    // The vector is captured by reference, so each panel's copy of refresh reaches the same
    // vector. That vector keeps growing until the loop ends and lives until exec() returns.
    auto refresh = [&refreshers] {
        for (auto& r : refreshers)
            r();
    };
    for (int row = 0; row < CfgCPTxOptForm::kRows; ++row) {
        const int y = 12 + row * 32;
        auto* caption = new QLabel(CfgCPTxOptForm::kRowCaptions[row], &dialog);
        caption->setGeometry(8, y, 44, 26);
        // Bit 7 comes first, at the left. With x = 56 + (7 - bit) * 58, bit 7 sits at x 56, bit 0
        // at 462, and the value label after it at 56 + 464 + 4 = 524.
        for (int bit = 7; bit >= 0; --bit) {
            auto* panel = new BitPanel(row, bit, form, refresh, &dialog);
            panel->setGeometry(56 + (7 - bit) * 58, y, 56, 26);
            refreshers.push_back([panel, &form, row, bit] {
                panel->setText(QString::fromStdString(form.BitText(row, bit)));
            });
        }
        auto* value = new QLabel(&dialog);
        value->setObjectName(QString("GD32xOptWP%1").arg(row));
        value->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        value->setGeometry(56 + 8 * 58 + 4, y, 40, 26);
        refreshers.push_back(
            [value, &form, row] { value->setText(QString::fromStdString(form.ValueText(row))); });
    }
    auto button = [&](const char* name, const char* text, int x, std::function<void()> click) {
        auto* b = new QPushButton(text, &dialog);
        b->setObjectName(name);
        b->setGeometry(x, 150, 110, 28);
        QObject::connect(b, &QPushButton::clicked, &dialog, click);
    };
    button("ButtonA0", "Clear All to 0", 8, [&] {
        form.ButtonA0Click();
        refresh();
    });
    button("ButtonA1", "Set All to 1 ", 124, [&] {
        form.ButtonA1Click();
        refresh();
    });
    button("BitBtnOK", "OK", 316, [&] {
        form.BitBtnOKClick();
        dialog.accept();
    });
    button("BitBtnNG", "Cancel", 432, [&] {
        form.BitBtnNGClick();
        dialog.reject();
    });
    // Fills every panel and value text once, before the dialog is shown.
    refresh();
    dialog.exec();
}

}  // namespace vexlon::gui
