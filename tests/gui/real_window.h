// A window test whose window shows the real dialogs and boxes, driven by a DialogDriver. The
// start folder holds a firmware file, so start-up opens no box of its own.
#pragma once

#include <gtest/gtest.h>
#include <QApplication>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTest>
#include <memory>

#include "dialog_driver.h"
#include "gui/main_window.h"
#include "gui/window_start.h"
#include "gui_host.h"
#include "protocol/firmware_marker.h"
#include "temp_dir.h"
#include "unit/sim_firmware_file.h"

namespace vexlon::test {

class RealWindow : public ::testing::Test {
  protected:
    TempDir dir;
    WorkingDirectory cwd{dir.Path()};
    GuiHostFixture f;
    DialogDriver driver;
    std::unique_ptr<gui::MainWindow> window;

    RealWindow() { WriteBinary(dir / kFirmwareFileName, sim::SimFirmwareFile()); }
    ~RealWindow() override {
        if (window) window->hide();
    }

    void Show(int ports) {
        for (int i = 0; i < ports; ++i)
            f.devices.devices.push_back(
                {"\\Device\\VCP" + std::to_string(i), "COM" + std::to_string(i + 1)});
        window = std::make_unique<gui::MainWindow>(f.h(), std::vector<std::string>{});
        gui::ShowWithDialogs(*window, f.gui);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // Start-up ends with the device search about 100 ms after the first show; a test
        // begins after it, so that its lines come before the test's own.
        for (int i = 0; i < 100 && f.h().discoveryPending; ++i)
            QTest::qWait(10);
        ASSERT_FALSE(f.h().discoveryPending);
    }
    template <typename T>
    T* Find(const char* name) {
        T* found = window->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QStringList MemoLines() { return Find<QPlainTextEdit>("InfoMemo")->toPlainText().split('\n'); }
    // A key typed into the window: it goes to the control with the keyboard focus.
    void Key(Qt::Key key) {
        QWidget* target = QApplication::focusWidget();
        QTest::keyClick(target ? target : window.get(), key);
    }
    // The operator clicks the menu-bar entry and then, for a menu, the entry in it.
    void ChooseMenu(const QString& title, const QString& entry = {}) {
        QMenuBar* bar = window->menuBar();
        for (QAction* a : bar->actions()) {
            if (a->text() != title) continue;
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(a).center());
            if (!entry.isEmpty()) {
                QWidget* popup = QApplication::activePopupWidget();
                ASSERT_NE(popup, nullptr) << title.toStdString();
                DialogDriver::ChooseMenuItem(popup, entry);
            }
            return;
        }
        ADD_FAILURE() << "no menu " << title.toStdString();
    }
    // Picks a part in the chip dialog: the vendor button, the list row, OK.
    void ChoosePart(const char* vendorButton, int row) {
        driver.Then("ChipSelForm", [vendorButton, row](QWidget* d) {
            DialogDriver::Click(d->findChild<QWidget*>(vendorButton));
            auto* list = d->findChild<QListWidget*>("ListBoxCP");
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualItemRect(list->item(row)).center());
            DialogDriver::ClickButton(d, "BitBtnOK");
        });
        DialogDriver::Click(Find<QWidget>("DevButton"));
        EXPECT_TRUE(driver.Done());
        Activate();
    }
    // A desktop gives the keyboard back to the window when its dialog closes; the offscreen
    // platform does not, so a test does it where the focus matters.
    void Activate() {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
};

}  // namespace vexlon::test
