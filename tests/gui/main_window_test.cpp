// The window's wiring: names, shortcuts, gates, layout switches, key preview, shut-down order.
// The logic behind each handler is tested in the core.
#include <gtest/gtest.h>
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <filesystem>

#include "gui/main_window.h"
#include "host_fixture.h"
#include "target_helpers.h"
#include "temp_dir.h"

namespace vexlon {
namespace {

// Each test gets a fresh folder as the working directory, a fake host and a window; the window is
// declared last, so it is destroyed before the host fixture it was built on.
class Window : public ::testing::Test {
  protected:
    test::TempDir dir;
    // Whatever the window writes relative to the working directory, such as the RNQxLogS folder
    // the exit test looks for, lands in the test's own folder.
    test::WorkingDirectory cwd{dir.Path()};
    test::HostFixture f;
    std::unique_ptr<gui::MainWindow> window;

    // The fake devices must be listed before the window is built; for ports = 2 they are
    // "\Device\VCP0" as COM1 and "\Device\VCP1" as COM2. processEvents lets the events queued by
    // show() run before the test looks at the window.
    void Show(int ports, std::vector<std::string> args = {}) {
        for (int i = 0; i < ports; ++i)
            f.devices.devices.push_back(
                {"\\Device\\VCP" + std::to_string(i), "COM" + std::to_string(i + 1)});
        window = std::make_unique<gui::MainWindow>(f.h(), args);
        window->show();
        QCoreApplication::processEvents();
    }
    template <typename T>
    T* Find(const char* name) {
        return window->findChild<T*>(name);
    }
    // The last element is the last line the log holds, which the refused-command test compares
    // with the separator.
    QStringList MemoLines() { return Find<QPlainTextEdit>("InfoMemo")->toPlainText().split('\n'); }
};

TEST_F(Window, ControlsAndMenuEntriesCarryTheirNamesAndShortcuts) {
    Show(1);
    EXPECT_EQ(window->objectName(), "VexlonMGxPrg");
    EXPECT_EQ(window->windowTitle(), "Vexlon200RNQ Programmer Wizard");
    for (const char* name :
         {"PanelBtns",      "SpdBtnExit",     "SpdBtnOpen",   "SpdBtnLoadMore", "SpdBtnDownLoad",
          "AutoSpdBtn",     "SpdBtnBlankChk", "SpdBtnErase",  "SpdBtnProg",     "SpdBtnVerify",
          "SpdBtnWrtOPB",   "SpdBtnLdPrj",    "ViewPageCtrl", "MCUNameEdit",    "DevButton",
          "lbFlashSize",    "lbEEPSize",      "RadioGpVolt",  "RadioGroupBitF", "ChkBoxBlkEr",
          "ChkBoxEnROP",    "ChkBoxEEP",      "ChkBoxEnWDT",  "ButtonOpt",      "PageControlSet",
          "SNEdit1",        "GainEdit",       "AddrEdit",     "CheckBoxSN",     "SNOrderChk",
          "ChkBoxPCSN",     "ChkBoxSNDP",     "ButtonCfgSN",  "CheckBoxCtrl",   "SpinEditNum",
          "ChkBoxAuto",     "SpinEditIn",     "SpinEditOut",  "ChkBoxRunSHT",   "ChkBoxVDD",
          "SpinEditVddTim", "SpinEditPwdTim", "SpinEditRTM",  "RadioGrpRST",    "CheckBoxRun",
          "ComboBoxCOM",    "BitBtnFindDev",  "InfoPanel",    "InfoMemo",       "HexViewer",
          "EEPDataView",    "StatusBar1",     "Gauge1",       "Gauge8"}) {
        // Looked up as a plain QObject, so only the name is checked, whatever the widget's type.
        EXPECT_NE(window->findChild<QObject*>(name), nullptr) << name;
    }
    // The button exists under its name but stays hidden.
    EXPECT_FALSE(Find<QToolButton>("SpdBtnLdPrj")->isVisible());
    const std::pair<const char*, const char*> shortcuts[] = {{"LoadObjectFile1", "F3"},
                                                             {"SaveMemorytoFile1", "F2"},
                                                             {"SavetoProjectFile1", "Ctrl+F2"},
                                                             {"LoadFromProjectFile1", "Ctrl+F3"},
                                                             {"Exit1", "Ctrl+X"},
                                                             {"Download1", "F4"},
                                                             {"AutoProgram1", "F5"},
                                                             {"BlankCheck1", "F7"},
                                                             {"EraseChip1", "F8"},
                                                             {"Programming1", "F9"},
                                                             {"Verification1", "F10"},
                                                             {"ReadOptionByte1", "Ctrl+O"},
                                                             {"WriteOptionByte1", "F11"},
                                                             {"ReadDU32diChipID1", "Ctrl+I"},
                                                             {"ReadChipMemory1", "F12"},
                                                             {"About1", "F1"}};
    for (const auto& [name, keys] : shortcuts) {
        auto* action = window->findChild<QAction*>(name);
        ASSERT_NE(action, nullptr) << name;
        // QKeySequence parses the portable text, so "Ctrl+F2" matches the action's shortcut
        // whatever way it was set.
        EXPECT_EQ(action->shortcut(), QKeySequence(keys)) << name;
    }
    // The exact text is pinned, its double space included.
    EXPECT_EQ(window->findChild<QAction*>("ReadOptionByte1")->text(), "Read  Option Byte");
}

TEST_F(Window, RefusedCommandWritesSeparatorAndSwitchesPageBeforeItsBox) {
    Show(1);
    auto* pages = Find<QTabWidget>("ViewPageCtrl");
    pages->setCurrentIndex(1);
    int pageAtBox = -1;
    QString lastLineAtBox;
    // The callback runs while the box is being reported, so it captures the page and the log at
    // that moment; SyncAll first brings the widgets up to the host's state.
    f.dialogs.onBox = [&](const test::BoxRecord&) {
        window->SyncAll();
        pageAtBox = pages->currentIndex();
        lastLineAtBox = MemoLines().back();
    };
    QTest::mouseClick(Find<QToolButton>("SpdBtnDownLoad"), Qt::LeftButton);
    ASSERT_FALSE(f.dialogs.boxes.empty());
    EXPECT_EQ(f.dialogs.boxes.back().text, "请选择并确认芯片型号！");
    // The page was set to 1 above, so 0 here shows the command switched the page before it raised
    // its box.
    EXPECT_EQ(pageAtBox, 0);
    EXPECT_EQ(lastLineAtBox.toStdString(), InfoLog::kSeparator);
}

TEST_F(Window, SpaceInAnEditFieldStartsAutoAndReachesTheField) {
    Show(1);
    auto* sn = Find<QCheckBox>("CheckBoxSN");
    // Clicking 5 pixels from the left edge, halfway down, hits the check indicator; checking it is
    // what enables SNEdit1, as the next assertion requires.
    QTest::mouseClick(sn, Qt::LeftButton, {}, QPoint(5, sn->height() / 2));
    auto* edit = Find<QLineEdit>("SNEdit1");
    ASSERT_TRUE(edit->isEnabled());
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, "7");  // the field holds at most 10 characters and starts full
    const auto boxes = f.dialogs.boxes.size();
    // Space in the field both starts Auto and is typed into the field, which then holds "7 ".
    QTest::keyClick(edit, Qt::Key_Space);
    EXPECT_EQ(f.dialogs.boxes.size(), boxes + 1);  // Auto ran and met the chip gate
    EXPECT_EQ(f.dialogs.boxes.back().text, "请选择并确认芯片型号！");
    EXPECT_EQ(edit->text(), "7 ");
    // The host's form copy of the field carries the same text, space included.
    EXPECT_EQ(f.h().form.SNEdit1.text, "7 ");
}

TEST_F(Window, FourPortsHideGaugesFiveToEightAndLengthenTheLog) {
    Show(4);
    EXPECT_EQ(f.h().ch.ChannelCount, 4);
    EXPECT_FALSE(Find<QProgressBar>("Gauge5")->isVisible());
    EXPECT_TRUE(Find<QProgressBar>("Gauge4")->isVisible());
    // With four channels the log is taller than with eight (356 against 278), since the gauge rows
    // five to eight are hidden.
    EXPECT_EQ(Find<QPlainTextEdit>("InfoMemo")->height(), 356);
}

TEST_F(Window, FivePortsShowEightGauges) {
    Show(5);
    // Five ports give eight channels, while four ports stay at four.
    EXPECT_EQ(f.h().ch.ChannelCount, 8);
    EXPECT_TRUE(Find<QProgressBar>("Gauge8")->isVisible());
    EXPECT_EQ(Find<QProgressBar>("Gauge1")->y(), 317);
    EXPECT_EQ(Find<QPlainTextEdit>("InfoMemo")->height(), 278);
}

TEST_F(Window, DiscoveryRunsOnceAfterTheFirstShow) {
    Show(2);
    // Discovery has not run yet right after the window is shown.
    EXPECT_FALSE(MemoLines().join('\n').contains(QString::fromUtf8("查找设备1")));
    // The 300 ms wait lets the window's delayed discovery run, after which its log line appears
    // and the fake ports 1 and 2 are open.
    QTest::qWait(300);
    EXPECT_TRUE(MemoLines().join('\n').contains(QString::fromUtf8("查找设备1............")));
    EXPECT_TRUE(f.Port(1).open);
    EXPECT_TRUE(f.Port(2).open);
}

TEST_F(Window, ExitClosesPortsOneToFourThenWritesTheRunLog) {
    Show(4);
    QTest::qWait(300);  // discovery opened the ports
    for (int i = 0; i < 7; ++i)
        f.h().log.AddInfoLine("line");
    std::vector<int> closed;
    const auto logDir = std::filesystem::path(dir.Path()) / "RNQxLogS";
    bool logBeforeClose = false;
    for (int n = 1; n <= 8; ++n) {
        // n is captured by value so each handler records its own port number; each close also
        // notes whether the log folder already held a file at that moment.
        f.Port(n).onClose = [&, n] {
            closed.push_back(n);
            logBeforeClose |= std::filesystem::exists(logDir) && !std::filesystem::is_empty(logDir);
        };
    }
    QTest::mouseClick(Find<QToolButton>("SpdBtnExit"), Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    // Checked before the slice below so that taking the first four elements cannot run past the
    // end.
    ASSERT_GE(closed.size(), 4u);
    // Only the first four closes are pinned to the order 1, 2, 3, 4; any later closes are not
    // checked.
    EXPECT_EQ(std::vector<int>(closed.begin(), closed.begin() + 4), (std::vector<int>{1, 2, 3, 4}));
    // No close saw the log written, yet the folder holds it afterwards, so the log is written
    // after the ports close.
    EXPECT_FALSE(logBeforeClose);
    EXPECT_FALSE(std::filesystem::is_empty(logDir));
}

}  // namespace
}  // namespace vexlon
