// The window as the operator meets it: where the keyboard focus goes after a command, the
// captions, where the window opens, what Copy Information puts on the clipboard, and the
// verify mismatch box of a running channel.
#include <gtest/gtest.h>
#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <algorithm>

#include "gui/application_title.h"
#include "real_window.h"
#include "test_parts.h"
#include "unit_bench.h"

namespace vexlon {
namespace {

using test::DialogDriver;

class Operator : public test::RealWindow {
  protected:
    int Count(const QString& text) {
        int n = 0;
        for (const QString& line : MemoLines())
            n += line.contains(text) ? 1 : 0;
        return n;
    }
    int BusyChannels() {
        int n = 0;
        for (int ch = 1; ch <= kMaxChannels; ++ch)
            n += f.h().ch[ch].Busy ? 1 : 0;
        return n;
    }
};

TEST_F(Operator, TheMemoShowsTheNewestLinesTheLogKeeps) {
    Show(0);
    f.h().log.SetSpillFolder(dir.Path());
    f.h().log.SetKeptLines(40);
    for (int i = 0; i < 200; ++i)
        f.h().log.AddRaw("row " + std::to_string(i));
    const QStringList memo = MemoLines();
    ASSERT_EQ(memo.size(), 40);
    EXPECT_EQ(memo.front().toStdString(), "row 160");
    EXPECT_EQ(memo.back().toStdString(), "row 199");
}

TEST_F(Operator, AfterF5TheToolBarHasTheFocusAndSpaceDoesNotClickTheSearchButtonAgain) {
    test::UnitRig rig(f, 8);
    Show(8);
    rig.Pump();
    ChoosePart("RadioButtonCPT", 0);
    test::FillImages(f.h(), 32 * 1024);

    auto* search = Find<QPushButton>("BitBtnFindDev");
    DialogDriver::Click(search);
    rig.Pump();
    ASSERT_EQ(f.h().ch.DevicesFound > 0, true);
    ASSERT_EQ(QApplication::focusWidget(), search);
    const int searches = Count(QString::fromUtf8("查找设备1"));

    Key(Qt::Key_F5);
    ASSERT_EQ(BusyChannels(), 8);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), "PanelBtns");

    Key(Qt::Key_Space);  // runs Auto again through the key preview: every channel is busy
    EXPECT_EQ(Count(QString::fromUtf8("查找设备1")), searches);
    EXPECT_EQ(BusyChannels(), 8);
    for (int i = 0; i < 400 && BusyChannels() > 0; ++i)
        rig.Run(50);
    EXPECT_EQ(f.h().ch.OnlineCounter, 8u);
    for (int ch = 1; ch <= 8; ++ch)
        EXPECT_FALSE(f.h().GaugeOf(ch).red) << ch;
}

// A click on the tool bar gives it the keyboard anyway; the shortcuts do not.
TEST_F(Operator, DownloadAndVerifyShortcutsMoveTheFocusBlankCheckLeavesIt) {
    Show(1);
    ChoosePart("RadioButtonCPT", 0);
    test::FillImages(f.h(), 1024);
    const struct {
        Qt::Key key;
        const char* focused;
    } cases[] = {{Qt::Key_F4, "PanelBtns"}, {Qt::Key_F10, "PanelBtns"}, {Qt::Key_F7, "CheckBoxSN"}};
    for (const auto& c : cases) {
        auto* control = Find<QWidget>("CheckBoxSN");
        control->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), control);
        Key(c.key);
        ASSERT_NE(QApplication::focusWidget(), nullptr) << c.key;
        EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), c.focused) << c.key;
        f.h().ch[1].Busy = 0;
    }
}

TEST_F(Operator, CaptionsAreTheFixedTextsWithNothingAppended) {
    gui::SetApplicationTitle();
    EXPECT_EQ(QCoreApplication::applicationName(), "Vexlon200RNQ");
    // A display name the program set would be appended by the desktop to every caption; when
    // none is set it follows the application name.
    QCoreApplication::setApplicationName("probe");
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "probe");
    gui::SetApplicationTitle();
    Show(1);
    EXPECT_EQ(window->windowTitle(), "Vexlon200RNQ Programmer Wizard");
    EXPECT_EQ(window->windowHandle()->title(), "Vexlon200RNQ Programmer Wizard");
}

TEST_F(Operator, TheWindowOpensCentredOnTheScreen) {
    Show(1);
    const QRect area = window->screen()->availableGeometry();
    ASSERT_GT(area.width(), window->frameGeometry().width()) << "the test screen is too small";
    const QPoint offset = window->frameGeometry().center() - area.center();
    // The desktop adds its border only once the window is on the screen: up to its width off.
    const int border = (window->frameGeometry().height() - window->geometry().height()) / 2 + 1;
    EXPECT_LE(std::abs(offset.x()), border);
    EXPECT_LE(std::abs(offset.y()), border);
}

TEST_F(Operator, CopyInformationPutsLinesWithLineBreaksOnTheClipboard) {
    Show(1);
    f.h().log.AddInfoLine("first");
    f.h().log.AddSeparator();
    f.h().log.AddInfoLine("last");
    auto* memo = Find<QPlainTextEdit>("InfoMemo");
    DialogDriver::Click(memo->viewport());
    QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
    const auto& lines = f.h().log.NewestLines();
    std::string expected;
    for (std::size_t i = 0; i < lines.size(); ++i)
        expected += (i == 0 ? "" : "\n") + lines[i];
    QApplication::clipboard()->clear();
    driver.Then("QMenu", [](QWidget* m) { DialogDriver::ChooseMenuItem(m, "Copy Information"); });
    DialogDriver::RightClick(memo->viewport());
    ASSERT_TRUE(driver.Done());
    const QString copied = QApplication::clipboard()->text();
    EXPECT_FALSE(copied.contains(QChar(0x2029)));
    EXPECT_EQ(copied.toStdString(), expected);
}

// One channel, a blank chip and an image that differs from it in two bytes of the first row.
class VerifyMismatch : public Operator {
  protected:
    std::unique_ptr<test::UnitRig> rig;
    void SetUp() override {
        rig = std::make_unique<test::UnitRig>(f, 1);
        Show(1);
        for (int i = 0; i < 50 && !f.h().ch[1].Connected; ++i) {
            QTest::qWait(20);
            rig->Pump();
        }
        ASSERT_TRUE(f.h().ch[1].Connected);
        ChoosePart("RadioButtonCPT", 0);
        std::fill(f.h().images.image.begin(), f.h().images.image.end(), 0xFF);
        f.h().images.image[3] = 0x12;
        f.h().images.image[7] = 0x34;
        f.h().images.imageLoaded = true;
    }
    void RunVerify() {
        DialogDriver::Click(Find<QToolButton>("SpdBtnVerify"));
        for (int i = 0; i < 100 && f.h().ch[1].Busy; ++i)
            rig->Run(50);
        window->SyncAll();
    }
    void ExpectFailedChannel() {
        EXPECT_FALSE(f.h().ch[1].Busy);
        EXPECT_TRUE(f.h().GaugeOf(1).red);
        EXPECT_TRUE(Find<QProgressBar>("Gauge1")->styleSheet().contains("#d02020"));
    }
};

TEST_F(VerifyMismatch, YesGoesOnToTheNextDifferenceOfTheRow) {
    driver.ThenBox(QMessageBox::Yes).ThenBox(QMessageBox::Yes);
    RunVerify();
    ASSERT_TRUE(driver.Done());
    ASSERT_EQ(driver.seen().size(), 3u);  // the chip dialog, then the two boxes
    EXPECT_EQ(driver.seen()[1].caption, "Vexlon200RNQ");
    EXPECT_EQ(driver.seen()[1].text, "Chip 1: Buffer Address 0x08000003 = 0x12, Chip = 0xff");
    EXPECT_EQ(driver.seen()[2].text, "Chip 1: Buffer Address 0x08000007 = 0x34, Chip = 0xff");
    ExpectFailedChannel();
}

TEST_F(VerifyMismatch, AbortStopsAtTheFirstDifference) {
    driver.ThenBox(QMessageBox::Abort);
    RunVerify();
    ASSERT_TRUE(driver.Done());
    EXPECT_EQ(driver.seen().size(), 2u);
    ExpectFailedChannel();
}

}  // namespace
}  // namespace vexlon
