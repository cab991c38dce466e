// The window's settings controls are the settings table's: each row is a control of the window
// with its name, caption and range, and a click on a box enables exactly the controls the table
// says it enables.
#include <gtest/gtest.h>
#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

#include <map>
#include <memory>
#include <string>
#include <variant>

#include "core/random.h"
#include "gui/main_window.h"
#include "host/settings_table.h"
#include "host_fixture.h"
#include "job/chip_selection.h"
#include "project/project_file.h"
#include "project/project_format.h"
#include "protocol/protocol.h"
#include "target/chip_catalogue.h"
#include "temp_dir.h"

namespace vexlon {
namespace {

// Fixture whose members are built in the order declared and destroyed in reverse: the temp dir
// exists before the working directory is pointed at it, and the window is destroyed first, before
// the host fixture whose host it was given.
class SettingsWindow : public ::testing::Test {
  protected:
    test::TempDir dir;
    test::WorkingDirectory cwd{dir.Path()};
    test::HostFixture f;
    std::unique_ptr<gui::MainWindow> window;

    void SetUp() override {
        // The window is built on the fixture's host with an empty argument list.
        window = std::make_unique<gui::MainWindow>(f.h(), std::vector<std::string>{});
        window->show();
        // Lets the events queued by show() run before any test reads a widget's state.
        QCoreApplication::processEvents();
    }
    // Looks the control up among the window's descendants by the row's name as object name; yields
    // nullptr when no widget has that name.
    QWidget* Widget(const SettingRow& row) { return window->findChild<QWidget*>(row.name); }
    // Snapshot of every table row's enabled flag, keyed by row name. It dereferences Widget()
    // unchecked, so every row must name an existing widget, which the first test asserts.
    std::map<std::string, bool> EnabledStates() {
        std::map<std::string, bool> states;
        for (const SettingRow& row : SettingsTable())
            states[row.name] = Widget(row)->isEnabled();
        return states;
    }
};

// A field's caption is the label the window puts beside it: the caption and a colon.
bool HasLabel(const QWidget* field, const char* caption) {
    // The separator is a full-width colon, not ASCII ':', and a label only has to start with
    // caption plus colon.
    const QString text = QString::fromUtf8(caption) + QString::fromUtf8("：");
    // Searches every label under the field's parent, so the field must have a parent and its label
    // must share it.
    for (const QLabel* label : field->parentWidget()->findChildren<QLabel*>())
        if (label->text().startsWith(text)) return true;
    return false;
}

TEST_F(SettingsWindow, EveryRowIsAControlOfTheWindowWithItsCaptionAndRange) {
    for (const SettingRow& row : SettingsTable()) {
        SCOPED_TRACE(row.name);
        QWidget* widget = Widget(row);
        // ASSERT ends the whole test body, so rows after the first missing widget go unchecked.
        ASSERT_NE(widget, nullptr);
        switch (row.kind()) {
            case SettingKind::Check: {
                auto* box = qobject_cast<QCheckBox*>(widget);
                ASSERT_NE(box, nullptr);
                EXPECT_EQ(box->text().toStdString(), row.caption);
                break;
            }
            case SettingKind::Radio: {
                auto* group = qobject_cast<QGroupBox*>(widget);
                ASSERT_NE(group, nullptr);
                // Trimmed because the group title may carry surrounding blanks that the table's
                // caption does not.
                EXPECT_EQ(group->title().trimmed().toStdString(), row.caption);
                // A radio row's max is its highest item index, so the group holds max + 1 buttons:
                // max 2 gives three, as RadioGrpRST has in the last test.
                EXPECT_EQ(group->findChildren<QRadioButton*>().size(), row.max + 1);
                break;
            }
            case SettingKind::Spin: {
                auto* spin = qobject_cast<QSpinBox*>(widget);
                ASSERT_NE(spin, nullptr);
                EXPECT_EQ(spin->minimum(), row.min);
                EXPECT_EQ(spin->maximum(), row.max);
                EXPECT_EQ(spin->singleStep(), row.step);
                // An empty caption marks a spin box with no label beside it, so the label is only
                // looked for when the caption has text.
                if (*row.caption) {
                    EXPECT_TRUE(HasLabel(spin, row.caption));
                }
                break;
            }
            case SettingKind::Text: {
                auto* edit = qobject_cast<QLineEdit*>(widget);
                ASSERT_NE(edit, nullptr);
                // For a text row, max is the edit's maximum length.
                EXPECT_EQ(edit->maxLength(), row.max);
                EXPECT_TRUE(HasLabel(edit, row.caption));
                break;
            }
        }
    }
}

TEST_F(SettingsWindow, AClickOnABoxEnablesExactlyTheControlsTheTableNames) {
    for (const SettingRow& enabler : SettingsTable()) {
        if (!EnablesOthers(enabler)) continue;
        // std::get throws if the row's control is not a CheckMember, so every row that enables
        // others must be a check box.
        const CheckMember member = std::get<CheckMember>(enabler.control);
        auto* box = qobject_cast<QCheckBox*>(Widget(enabler));
        ASSERT_NE(box, nullptr) << enabler.name;
        // Two clicks test both directions, checking and unchecking, and leave the box as it was
        // before the next enabler is tried.
        for (int click = 0; click < 2; ++click) {
            // Taken before the click: every row this box does not govern must keep exactly this
            // state.
            std::map<std::string, bool> expected = EnabledStates();
            box->click();
            for (const SettingRow& row : SettingsTable())
                if (row.enabledBy == member) expected[row.name] = box->isChecked();
            // Comparing the whole map makes any change to an unrelated control fail too.
            EXPECT_EQ(EnabledStates(), expected) << enabler.name << " checked " << box->isChecked();
        }
    }
}

// Another writer's project (no record of the window behind its configuration block): after Load
// From Project File the window's own widgets show what the block says.
TEST_F(SettingsWindow, AnotherWritersProjectShowsItsBlockInTheWidgets) {
    Host& h = f.h();
    const auto part = FindPart("LKS32MC088R8Tx");
    ASSERT_TRUE(part.has_value());
    SelectPart(h, *part);
    h.images.imageLoaded = true;
    // Each value set here differs from the designed default, so a load that leaves the default
    // showing fails the test.
    h.form.SpinEditIn.value = 720;
    h.form.RadioGrpRST.itemIndex = 2;
    h.form.CheckBoxSN.checked = true;
    h.form.SNEdit1.text = "0x00abcdef";
    h.form.ChkBoxVDD.checked = false;
    const std::string path = dir / "foreign.vxp";
    ASSERT_EQ(SaveProjectAs(h, path), ProjectSave::Saved);
    std::vector<std::uint8_t> bytes = test::ReadBinary(path);
    ProjectRecord rec;
    ASSERT_EQ(DecodeProject(bytes.data(), bytes.size(), rec), kProjectOk);
    // Zeroes everything in cfg past the configuration block, keeping only the block the window's
    // widgets must be read back from.
    std::fill(rec.cfg.begin() + kConfigBlockSize, rec.cfg.end(), 0);
    // A fixed seed keeps the re-encoded file the same on every run.
    XorShiftRandom random(4);
    test::WriteBinary(path, EncodeProject(rec, random));

    // A default-constructed form supplies the designed values, which overwrite the saved ones so
    // the load has something to change.
    const MainForm designed;
    h.form.SpinEditIn.value = designed.SpinEditIn.value;
    h.form.RadioGrpRST.itemIndex = designed.RadioGrpRST.itemIndex;
    h.form.CheckBoxSN.checked = designed.CheckBoxSN.checked;
    h.form.SNEdit1.text = designed.SNEdit1.text;
    h.form.ChkBoxVDD.checked = designed.ChkBoxVDD.checked;
    ApplyEnabledStates(h.form);
    // Recomputes the enabled states and pushes the reset form to the widgets, so they show the
    // defaults before the load.
    window->SyncAll();
    // Guards the test's meaning: if 720 already showed, the check after the load would prove
    // nothing.
    ASSERT_NE(window->findChild<QSpinBox*>("SpinEditIn")->value(), 720);
    // Queued answer for the open-file dialog the menu action raises, naming the rewritten file.
    f.dialogs.openAnswers.push_back(FileDialogResult{path, 1});
    window->findChild<QAction*>("LoadFromProjectFile1")->trigger();
    QCoreApplication::processEvents();

    EXPECT_EQ(window->findChild<QSpinBox*>("SpinEditIn")->value(), 720);
    EXPECT_TRUE(window->findChild<QCheckBox*>("CheckBoxSN")->isChecked());
    EXPECT_FALSE(window->findChild<QCheckBox*>("ChkBoxVDD")->isChecked());
    EXPECT_EQ(window->findChild<QLineEdit*>("SNEdit1")->text(), "0x00abcdef");
    // The serial edit must be enabled after the load as well as filled.
    EXPECT_TRUE(window->findChild<QLineEdit*>("SNEdit1")->isEnabled());
    const QList<QRadioButton*> reset =
        window->findChild<QGroupBox*>("RadioGrpRST")->findChildren<QRadioButton*>();
    ASSERT_EQ(reset.size(), 3);
    // Index 2 is the third of the three reset buttons, the index saved above.
    EXPECT_TRUE(reset[2]->isChecked());
}

}  // namespace
}  // namespace vexlon
