// Every modal form of the window and its message boxes, met as the operator meets them: the
// real dialog opens, is worked with the mouse and the keyboard, and the test checks what the
// window then shows besides what the core holds.
#include <gtest/gtest.h>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>

#include "host/channel_state.h"
#include "real_window.h"
#include "target/object_file.h"

namespace vexlon {
namespace {

using test::DialogDriver;

// Fixture on the real window, with helpers for making input files and searching the memo.
class Dialogs : public test::RealWindow {
  protected:
    // Writes the bytes into the test's temp dir and returns the full path to hand to the file
    // dialog.
    std::string FileOf(const char* name, const std::vector<std::uint8_t>& bytes) {
        test::WriteBinary(dir / name, bytes);
        return dir / name;
    }
    // Joins the memo's lines, so the searched text may run across a line break.
    bool MemoHas(const QString& text) { return MemoLines().join('\n').contains(text); }
};

TEST_F(Dialogs, ChipDialogVendorClickThenOkChoosesThatVendorsFirstPart) {
    Show(1);
    // Registered before the click that opens the form, so the script is in place when the form
    // appears.
    driver.Then("ChipSelForm", [](QWidget* d) {
        auto* list = d->findChild<QListWidget*>("ListBoxCP");
        EXPECT_TRUE(d->findChild<QRadioButton*>("RadioButtonFG")->isChecked());
        // The trailing blank is part of the listed name and is compared along with it.
        EXPECT_EQ(list->currentItem()->text(), "FG8190F48xx ");
        DialogDriver::Click(d->findChild<QRadioButton*>("RadioButtonCPT"));
        // Picking the CPT vendor refills the list with its five parts and moves the selection to
        // the first.
        EXPECT_EQ(list->count(), 5);
        ASSERT_NE(list->currentItem(), nullptr);
        EXPECT_EQ(list->currentItem()->text(), "CPT2816QN24-A1 ");
        DialogDriver::ClickButton(d, "BitBtnOK");
    });
    DialogDriver::Click(Find<QWidget>("DevButton"));
    // Fails unless every queued script ran.
    ASSERT_TRUE(driver.Done());
    EXPECT_EQ(driver.seen().back().caption, QString::fromUtf8("选择芯片"));
    EXPECT_EQ(Find<QLineEdit>("MCUNameEdit")->text(), "CPT2816QN24-A1 ");
    EXPECT_EQ(Find<QLabel>("lbFlashSize")->text(), "32K");
    EXPECT_TRUE(Find<QWidget>("ButtonOpt")->isVisible());
    EXPECT_EQ(f.h().chip.vendorGroup, 1);
    EXPECT_TRUE(f.h().chip.chipSelected);

    // A row picked with the mouse is the one confirmed.
    ChoosePart("RadioButtonLKS", 15);
    EXPECT_EQ(Find<QLineEdit>("MCUNameEdit")->text(), "LKS32MC089K6Qx");
    EXPECT_EQ(Find<QLabel>("lbFlashSize")->text(), "32K");
    EXPECT_EQ(Find<QLabel>("lbEEPSize")->text(), "1024Byte");
    // The option button shows for the CPT part above and is hidden for this LKS part.
    EXPECT_FALSE(Find<QWidget>("ButtonOpt")->isVisible());
}

TEST_F(Dialogs, ChipDialogClosedWithNoKeepsThePartAndItsVendor) {
    Show(1);
    ChoosePart("RadioButtonCPT", 2);
    // Closing with No must add no memo line, so the count is taken first.
    const auto linesBefore = MemoLines().size();
    driver.Then("ChipSelForm", [](QWidget* d) {
        EXPECT_TRUE(d->findChild<QRadioButton*>("RadioButtonCPT")->isChecked());
        DialogDriver::Click(d->findChild<QRadioButton*>("RadioButtonLKS"));
        // The dialog's list changes to the 22 LKS parts, but No must discard that choice.
        EXPECT_EQ(d->findChild<QListWidget*>("ListBoxCP")->count(), 22);
        DialogDriver::ClickButton(d, "BitBtnNO");
    });
    DialogDriver::Click(Find<QWidget>("DevButton"));
    ASSERT_TRUE(driver.Done());
    // Row 2 of the CPT list, chosen above, is still the part.
    EXPECT_EQ(Find<QLineEdit>("MCUNameEdit")->text(), "CPT2816SP16-A1");
    EXPECT_EQ(f.h().chip.vendorGroup, 1);
    EXPECT_EQ(MemoLines().size(), linesBefore);  // no new part, no family set-up
}

TEST_F(Dialogs, BinPlacementPutsTheFileWhereTheOperatorTyped) {
    Show(1);
    ChoosePart("RadioButtonFG", 1);  // flash from 0x08000000
    const std::string bin = FileOf("app.bin", {0x11, 0x22, 0x33, 0x44});
    f.gui.openAnswers.push_back(FileDialogResult{bin, 2});
    driver.Then("FormOfsAddr", [](QWidget* d) {
        auto* edit = d->findChild<QLineEdit*>("EditOfsAddr");
        // The placement form starts at the flash start.
        EXPECT_EQ(edit->text(), "0x08000000");
        DialogDriver::Type(edit, "0x08000100");
        DialogDriver::ClickButton(d, "BitBtn1");
    });
    DialogDriver::Click(Find<QToolButton>("SpdBtnOpen"));
    ASSERT_TRUE(driver.Done());
    EXPECT_EQ(driver.seen().back().caption, QString::fromUtf8("设置BIN文件偏移地址"));
    ASSERT_TRUE(f.h().images.imageLoaded);
    // The image is indexed from the flash start: 0x08000100 - 0x08000000 = 0x100, so the four
    // bytes land at 0x100 to 0x103.
    EXPECT_EQ(f.h().images.image[0x100], 0x11);
    EXPECT_EQ(f.h().images.image[0x103], 0x44);
}

TEST_F(Dialogs, BinPlacementClosedWithoutOkLoadsNothingAndSaysSo) {
    Show(1);
    ChoosePart("RadioButtonFG", 1);
    const std::string bin = FileOf("app.bin", {0x11, 0x22});
    f.gui.openAnswers.push_back(FileDialogResult{bin, 2});
    // Escape closes the placement form without OK; the message box queued next reports that.
    driver.Then("FormOfsAddr", [](QWidget* d) { DialogDriver::PressKey(d, Qt::Key_Escape); })
        .Then("QMessageBox", [](QWidget* b) {
            EXPECT_TRUE(static_cast<QMessageBox*>(b)->text().contains("was not loaded"));
            DialogDriver::ClickButton(b, "OK");
        });
    DialogDriver::Click(Find<QToolButton>("SpdBtnOpen"));
    ASSERT_TRUE(driver.Done());
    EXPECT_FALSE(f.h().images.imageLoaded);
    EXPECT_TRUE(MemoHas("was not loaded: the placement dialog was closed without OK"));
}

// A file reaching beyond the part's flash is asked about in a Yes/No box: No loads nothing, Yes
// loads the bytes inside and says how many were left out.
TEST_F(Dialogs, AFileReachingBeyondTheFlashIsAskedAbout) {
    Show(1);
    ChoosePart("RadioButtonFG", 1);
    // Sixteen bytes from flashEnd - 7 cover flashEnd - 7 to flashEnd + 8; with flashEnd the last
    // flash address, 8 lie inside and 8 outside.
    const std::uint32_t from = f.h().chip.flashEnd - 7;
    const std::vector<std::uint8_t> data(16, 0xA5);
    const std::string hex = dir / "app.hex";
    ASSERT_TRUE(SavInOffstBinaryToHexFileRT(hex, data.data(), from, from, from + 15));
    // No is answered first and Yes second, so the first pass must leave nothing loaded and the
    // second must load.
    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        // One queued answer per pass, since each click on the open button uses one.
        f.gui.openAnswers.push_back(FileDialogResult{hex, 5});
        driver.Then("QMessageBox", [answer](QWidget* b) {
            auto* box = static_cast<QMessageBox*>(b);
            EXPECT_TRUE(box->text().contains("8 of its 16 bytes lie outside it"))
                << box->text().toStdString();
            // The box must offer No, so it is a Yes/No question rather than a plain notice.
            ASSERT_NE(box->button(QMessageBox::No), nullptr);
            DialogDriver::Click(box->button(answer));
        });
        DialogDriver::Click(Find<QToolButton>("SpdBtnOpen"));
        ASSERT_TRUE(driver.Done());
        EXPECT_EQ(f.h().images.imageLoaded, answer == QMessageBox::Yes);
    }
    // The memo keeps both passes: the refusal from No and the count left out from Yes.
    EXPECT_TRUE(MemoHas("was not loaded: 8 of its 16 bytes"));
    EXPECT_TRUE(MemoHas("8 bytes outside the part's main flash"));
    // flashEnd - flashStart indexes the last flash byte, which holds the loaded data.
    EXPECT_EQ(f.h().images.image[f.h().chip.flashEnd - f.h().chip.flashStart], 0xA5);
}

TEST_F(Dialogs, NoFileIsLoadedWhileAChannelIsBusy) {
    Show(2);
    ChoosePart("RadioButtonFG", 1);
    // Marks the channel busy directly in the core, with no unit involved.
    f.h().ch[2].Busy = 1;
    driver.ThenBox(QMessageBox::Ok);
    DialogDriver::Click(Find<QToolButton>("SpdBtnOpen"));
    ASSERT_TRUE(driver.Done());
    EXPECT_TRUE(driver.seen().back().text.contains("channel 2 is busy"))
        << driver.seen().back().text.toStdString();
    EXPECT_TRUE(MemoHas("Nothing was loaded: channel 2 is busy"));
    EXPECT_FALSE(f.h().images.imageLoaded);
}

// Fixture with a 4-byte bin loaded at the default placement, so the serial constant has an image
// to be written into.
class SerialConstant : public Dialogs {
  protected:
    void SetUp() override {
        Show(1);
        ChoosePart("RadioButtonFG", 1);
        f.gui.openAnswers.push_back(FileDialogResult{FileOf("app.bin", {1, 2, 3, 4}), 2});
        driver.Then("FormOfsAddr", [](QWidget* d) { DialogDriver::ClickButton(d, "BitBtn1"); });
        DialogDriver::Click(Find<QToolButton>("SpdBtnOpen"));
        // An ASSERT in SetUp stops the test before its body runs.
        ASSERT_TRUE(f.h().images.imageLoaded);
    }
};

TEST_F(SerialConstant, HexBytesGoIntoTheImageAtTheTypedAddress) {
    driver.Then("ConfigSNForm", [](QWidget* d) {
        // 0x08000010 lies 0x10 past the flash start, so the bytes go to image[0x10] and
        // image[0x11].
        DialogDriver::Type(d->findChild<QLineEdit*>("AddrEditSN"), "0x08000010");
        DialogDriver::ClickButton(d, QString::fromUtf8("16进制数据"));
        auto* data = d->findChild<QLineEdit*>("EditDataSN");
        DialogDriver::Type(data, "a1 b2");
        EXPECT_EQ(data->text(), "A1 B2");  // forced to upper case as typed
        DialogDriver::ClickButton(d, "BitBtnOK");
    });
    DialogDriver::Click(Find<QWidget>("ButtonCfgSN"));
    ASSERT_TRUE(driver.Done());
    EXPECT_EQ(driver.seen().back().caption, "Config S/N Constant");
    EXPECT_EQ(f.h().images.image[0x10], 0xA1);
    EXPECT_EQ(f.h().images.image[0x11], 0xB2);
}

TEST_F(SerialConstant, EmptyDataIsRefusedInTheDialogAndCancelChangesNothing) {
    // A copy of the image, to prove after Cancel that no byte changed.
    const auto before = f.h().images.image;
    driver
        .Then("ConfigSNForm",
              [](QWidget* d) {
                  DialogDriver::Type(d->findChild<QLineEdit*>("EditDataSN"), "");
                  DialogDriver::ClickButton(d, "BitBtnOK");  // refused: the box below
                  EXPECT_TRUE(d->isVisible());
                  // After the refusal the form stays open with the focus back in the data field.
                  EXPECT_EQ(d->focusWidget(), d->findChild<QLineEdit*>("EditDataSN"));
                  // Non-empty text is typed before Cancel, so Cancel must discard it rather than
                  // merely find nothing to write.
                  DialogDriver::Type(d->findChild<QLineEdit*>("EditDataSN"), "XY");
                  DialogDriver::ClickButton(d, "BitBtnCancel");
              })
        .Then("QMessageBox", [](QWidget* b) {
            EXPECT_EQ(static_cast<QMessageBox*>(b)->text(),
                      QString::fromUtf8("请输入有效的序列号数据!"));
            DialogDriver::ClickButton(b, "OK");
        });
    DialogDriver::Click(Find<QWidget>("ButtonCfgSN"));
    ASSERT_TRUE(driver.Done());
    EXPECT_TRUE(f.h().images.image == before);
}

TEST_F(Dialogs, LogSettingsNameACustomerLogFile) {
    Show(1);
    driver.Then("LogCfgForm", [](QWidget* d) {
        auto* name = d->findChild<QLineEdit*>("EditLogName");
        // The name field stays disabled until the customer-log option is chosen.
        EXPECT_FALSE(name->isEnabled());
        DialogDriver::ClickButton(d, QString::fromUtf8("客户指定Log文件"));
        EXPECT_TRUE(name->isEnabled());
        DialogDriver::Type(name, "line3.log");
        DialogDriver::ClickButton(d, "OK");
    });
    ChooseMenu("&File", "Config Log File");
    ASSERT_TRUE(driver.Done());
    EXPECT_EQ(driver.seen().back().caption, "Config Log File.");
    // The settings are written to this file in the test's working directory; both the option and
    // the name must appear in it.
    const std::string cfg = test::ReadFileBytes(dir / "VarIruD.cfg");
    EXPECT_NE(cfg.find("Customer"), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("line3.log"), std::string::npos) << cfg;
}

TEST_F(Dialogs, LogSettingsRefuseACustomerLogWithoutNameAndCloseWithEscape) {
    Show(1);
    driver
        .Then("LogCfgForm",
              [](QWidget* d) {
                  DialogDriver::ClickButton(d, QString::fromUtf8("客户指定Log文件"));
                  DialogDriver::Type(d->findChild<QLineEdit*>("EditLogName"), "");
                  DialogDriver::ClickButton(d, "OK");  // refused: the box below
                  EXPECT_TRUE(d->isVisible());
                  EXPECT_EQ(d->focusWidget(), d->findChild<QLineEdit*>("EditLogName"));
                  DialogDriver::PressKey(d, Qt::Key_Escape);
              })
        .Then("QMessageBox", [](QWidget* b) {
            EXPECT_EQ(static_cast<QMessageBox*>(b)->text(),
                      QString::fromUtf8("请输入有效的Log文件名称！"));
            DialogDriver::ClickButton(b, "OK");
        });
    ChooseMenu("&File", "Config Log File");
    ASSERT_TRUE(driver.Done());
    EXPECT_FALSE(window->findChild<QWidget*>("LogCfgForm"));  // gone with its nested loop
}

// Fixture with row 0 of the CPT list chosen, a part whose option button is shown.
class OptionBytes : public Dialogs {
  protected:
    void SetUp() override {
        Show(1);
        ChoosePart("RadioButtonCPT", 0);
    }
};

TEST_F(OptionBytes, ClearingABitWithThePopUpMenuShowsAndKeepsIt) {
    driver
        .Then("CfgCPTxOptForm",
              [](QWidget* d) {
                  auto* panel = d->findChild<QLabel*>("PnlP1B0");
                  EXPECT_EQ(panel->text(), "Bit0=1");
                  // The right click opens the menu; its queued script chooses "0" before the next
                  // line runs.
                  DialogDriver::RightClick(panel);  // the menu below
                  EXPECT_EQ(panel->text(), "Bit0=0");
                  // Clearing bit 0 of 0xff gives 0xfe in the first word's display.
                  EXPECT_EQ(d->findChild<QLabel*>("GD32xOptWP1")->text(), "0xfe");
                  DialogDriver::ClickButton(d, "BitBtnOK");
              })
        .Then("QMenu", [](QWidget* m) { DialogDriver::ChooseMenuItem(m, "0"); });
    DialogDriver::Click(Find<QWidget>("ButtonOpt"));
    ASSERT_TRUE(driver.Done());
    EXPECT_EQ(driver.CaptionOf("CfgCPTxOptForm"), "CPT2816QN24-A1  Option Byte Setup");
    // After OK the memo shows the setting and the stored buffer with the cleared bit.
    EXPECT_TRUE(MemoHas("Option Byte Setting: ff fe ff ff "));
    EXPECT_TRUE(MemoHas("Option Byte Buffer: ff fe 00 01 ff ff 00 00 "));
}

TEST_F(OptionBytes, CancelPutsBackWhatClearAllChanged) {
    driver.Then("CfgCPTxOptForm", [](QWidget* d) {
        // ClearAll zeroes the whole word, shown as 0x00 and bit 7 as 0.
        DialogDriver::ClickButton(d, "ButtonA0");
        EXPECT_EQ(d->findChild<QLabel*>("GD32xOptWP3")->text(), "0x00");
        EXPECT_EQ(d->findChild<QLabel*>("PnlP3B7")->text(), "Bit7=0");
        // Cancel must restore the buffer, which the memo then shows unchanged.
        DialogDriver::ClickButton(d, "BitBtnNG");
    });
    DialogDriver::Click(Find<QWidget>("ButtonOpt"));
    ASSERT_TRUE(driver.Done());
    EXPECT_TRUE(MemoHas("Option Byte Buffer: ff ff 00 00 ff ff 00 00 "));
    EXPECT_EQ(f.h().chip.optionArea[8], 0xFF);
}

TEST_F(Dialogs, ReadAddressTakesTheTypedRangeAndStartsOnChannelOne) {
    Show(1);
    driver.Then("TSetAddressForm", [](QWidget* d) {
        auto* address = d->findChild<QLineEdit*>("EditAddr");
        auto* length = d->findChild<QSpinBox*>("SpinEditRD");
        EXPECT_EQ(address->text(), "0x00000000");
        EXPECT_EQ(length->value(), 16);
        // 0x1237 is stored as 0x1230: the start is cut down to a multiple of 16 by clearing the
        // low four bits.
        DialogDriver::Type(address, "0x1237");
        DialogDriver::Type(length, "100");
        DialogDriver::ClickButton(d, "OK");
    });
    ChooseMenu("Read Address");
    ASSERT_TRUE(driver.Done());
    EXPECT_EQ(driver.seen().back().caption, "Specify Read Address");
    EXPECT_EQ(f.h().readStart, 0x1230u);
    EXPECT_EQ(f.h().readLength, 100);
    // Accepting the form starts the read on channel 1.
    EXPECT_EQ(f.h().ch[1].OpCode, opReadAddress);
}

TEST_F(Dialogs, ReadAddressRefusesAnAddressBeyond32BitsAndEscapeKeepsTheValues) {
    Show(1);
    driver
        .Then("TSetAddressForm",
              [](QWidget* d) {
                  DialogDriver::Type(d->findChild<QLineEdit*>("EditAddr"), "0x1230");
                  DialogDriver::ClickButton(d, "OK");
              })
        .Then("TSetAddressForm",
              [](QWidget* d) {
                  // The form reopens with the last accepted start, written out to eight hex
                  // digits.
                  EXPECT_EQ(d->findChild<QLineEdit*>("EditAddr")->text(), "0x00001230");
                  DialogDriver::Type(d->findChild<QLineEdit*>("EditAddr"), "0x100000000");
                  DialogDriver::ClickButton(d, "OK");
              })
        .Then("QMessageBox",
              [](QWidget* b) {
                  // 0x100000000 needs 33 bits, so it is refused and the start keeps its value.
                  EXPECT_EQ(static_cast<QMessageBox*>(b)->text(),
                            "'0x100000000' is not a valid integer value");
                  DialogDriver::ClickButton(b, "OK");
              })
        .Then("TSetAddressForm", [](QWidget* d) {
            DialogDriver::Type(d->findChild<QLineEdit*>("EditAddr"), "0x5550");
            DialogDriver::PressKey(d, Qt::Key_Escape);
        });
    ChooseMenu("Read Address");
    // Each accepted Read Address leaves channel 1 busy; clearing it lets the next choice of the
    // menu go ahead.
    f.h().ch[1].Busy = 0;  // no unit answers here
    ChooseMenu("Read Address");
    EXPECT_EQ(f.h().readStart, 0x1230u);  // not cut to 0x00000000
    f.h().ch[1].Busy = 0;
    ChooseMenu("Read Address");
    ASSERT_TRUE(driver.Done());
    // Escape keeps the accepted start even though 0x5550 was typed.
    EXPECT_EQ(f.h().readStart, 0x1230u);
}

TEST_F(Dialogs, AboutBoxOpensWithF1AndClosesWithOkOrEscape) {
    Show(1);
    driver
        .Then("TAboutForm",
              [](QWidget* d) {
                  QStringList texts;
                  for (auto* l : d->findChildren<QLabel*>())
                      texts << l->text();
                  EXPECT_TRUE(texts.contains("Vexlon200RNQ Flash MCU Programmer"));
                  EXPECT_TRUE(texts.contains("Version V1.0"));
                  DialogDriver::ClickButton(d, "OK");
              })
        .Then("TAboutForm", [](QWidget* d) { DialogDriver::PressKey(d, Qt::Key_Escape); });
    Key(Qt::Key_F1);
    // Makes the window active again after the first About box closes, so the second F1 reaches it.
    Activate();
    Key(Qt::Key_F1);
    ASSERT_TRUE(driver.Done());
    EXPECT_EQ(driver.CaptionOf("TAboutForm"), "About");
}

TEST_F(Dialogs, RefusedCommandBoxShowsOverTheChipSettingPage) {
    Show(1);
    auto* pages = Find<QTabWidget>("ViewPageCtrl");
    // Another page is shown before each command, so the box must find the window switched back to
    // page 0.
    pages->setCurrentIndex(1);
    auto seenAtBox = [&](QWidget* b) {
        auto* box = static_cast<QMessageBox*>(b);
        EXPECT_EQ(box->windowTitle(), "Vexlon200RNQ");
        EXPECT_EQ(box->text(), QString::fromUtf8("请选择并确认芯片型号！"));
        EXPECT_EQ(box->icon(), QMessageBox::Information);
        EXPECT_EQ(pages->currentIndex(), 0);
        // At the moment the box shows, the memo's last line is the separator.
        EXPECT_EQ(MemoLines().back().toStdString(), InfoLog::kSeparator);
    };
    driver
        .Then("QMessageBox",
              [&](QWidget* b) {
                  seenAtBox(b);
                  DialogDriver::ClickButton(b, "OK");
              })
        .Then("QMessageBox", [&](QWidget* b) {
            seenAtBox(b);
            DialogDriver::PressKey(b, Qt::Key_Escape);
        });
    // Two different paths, F4 and the download button, must give the same refusal.
    Key(Qt::Key_F4);
    pages->setCurrentIndex(1);
    DialogDriver::Click(Find<QToolButton>("SpdBtnDownLoad"));
    ASSERT_TRUE(driver.Done());
    // A refused command leaves every channel idle.
    for (int ch = 1; ch <= 8; ++ch)
        EXPECT_FALSE(f.h().ch[ch].Busy) << ch;
}

}  // namespace
}  // namespace vexlon
