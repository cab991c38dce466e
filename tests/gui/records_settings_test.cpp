// The records settings of the window, reached from the production page: the address is checked
// before the dialog closes, the choice is kept in the start folder and the records start anew
// with it; Cancel changes nothing. Required records refuse the commands while the journal
// takes no writes, and a loss of records is told.
#include <gtest/gtest.h>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QToolButton>
#include <filesystem>

#ifndef _WIN32
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "app/records_settings.h"
#include "core/text_file.h"
#include "gui/window_records.h"
#include "real_window.h"
#include "records/journal_store.h"
#include "wait_for.h"

namespace vexlon {
namespace {

using test::DialogDriver;

class RecordsSettingsWindow : public test::RealWindow {
  protected:
    std::vector<std::string> SavedLines() {
        std::vector<std::string> lines;
        ReadTextLines(dir / kRecordsConfigFileName, lines);
        return lines;
    }
    void OpenSettings() {
        f.h().form.ViewPageCtrl = Page::Production;
        window->SyncAll();
        DialogDriver::Click(Find<QWidget>("ProductionRecordsSettings"));
    }
};

TEST_F(RecordsSettingsWindow, CentralDatabaseIsCheckedKeptAndApplied) {
    Show(1);
    ASSERT_TRUE(window->Records().Recording());
    const QString url = QString("postgresql:///production?host=%1&user=line3")
                            .arg(QString::fromStdString(dir.Path()));
    QString refused;
    driver
        .Then("RecordsSettingsForm",
              [&](QWidget* d) {
                  EXPECT_TRUE(d->findChild<QRadioButton*>("RecordsLocal")->isChecked());
                  DialogDriver::Click(d->findChild<QRadioButton*>("RecordsCentral"));
                  DialogDriver::Type(d->findChild<QLineEdit*>("RecordsUrl"), "mysql://db/x");
                  DialogDriver::ClickButton(d, "BitBtnOK");  // refused: the box below
                  ASSERT_TRUE(d->isVisible());
                  DialogDriver::Type(d->findChild<QLineEdit*>("RecordsUrl"), url);
                  DialogDriver::Click(d->findChild<QCheckBox*>("RecordsRequired"));
                  DialogDriver::ClickButton(d, "BitBtnOK");
              })
        .Then("QMessageBox", [&](QWidget* b) {
            refused = static_cast<QMessageBox*>(b)->text();
            DialogDriver::Click(static_cast<QMessageBox*>(b)->button(QMessageBox::Ok));
        });
    OpenSettings();
    ASSERT_TRUE(driver.Done());
    // Refused for what it is, a database the records cannot go to.
    EXPECT_EQ(refused.toStdString(),
              "--records-url takes postgresql://[USER@]HOST[:PORT]/DB[?KEYWORD=VALUE&...]: the "
              "address given is not a PostgreSQL one");

    const RecordsSettings kept{url.toStdString(), true, ""};
    EXPECT_EQ(window->Records().Settings(), kept);
    RecordsSettings read;
    ASSERT_TRUE(ReadRecordsSettings(dir / kRecordsConfigFileName, read, nullptr));
    EXPECT_EQ(read, kept);
    for (const std::string& line : SavedLines())
        EXPECT_EQ(line.find("password"), std::string::npos) << line;
    // Started anew: the journal is kept and shipped (the server may be away; it is retried).
    EXPECT_TRUE(window->Records().Recording());
    EXPECT_TRUE(Find<QLabel>("ProductionStatus")->text().contains("central"));
}

#ifndef _WIN32
// The group typed is checked before the dialog closes; once kept, the settings file and the
// journal are the user's and the group's, and the window's records go on in the same journal.
TEST_F(RecordsSettingsWindow, TheGroupThatSharesTheRecordsIsCheckedAndGivenTheFiles) {
    Show(1);
    const group* own = getgrgid(getgid());
    ASSERT_NE(own, nullptr);
    const QString name = own->gr_name;
    QString refused;
    driver
        .Then("RecordsSettingsForm",
              [&](QWidget* d) {
                  DialogDriver::Type(d->findChild<QLineEdit*>("RecordsGroup"), "no-such-group-vx");
                  DialogDriver::ClickButton(d, "BitBtnOK");  // refused: the box below
                  ASSERT_TRUE(d->isVisible());
                  DialogDriver::Type(d->findChild<QLineEdit*>("RecordsGroup"), name);
                  DialogDriver::ClickButton(d, "BitBtnOK");
              })
        .Then("QMessageBox", [&](QWidget* b) {
            refused = static_cast<QMessageBox*>(b)->text();
            DialogDriver::Click(static_cast<QMessageBox*>(b)->button(QMessageBox::Ok));
        });
    OpenSettings();
    ASSERT_TRUE(driver.Done());
    EXPECT_EQ(refused.toStdString(), "there is no group \"no-such-group-vx\" on this system");
    EXPECT_EQ(window->Records().Settings().group, name.toStdString());
    EXPECT_TRUE(window->Records().Recording());
    for (const std::string file : {kRecordsConfigFileName, records::kJournalFileName}) {
        struct stat info {};
        ASSERT_EQ(::stat((dir / file).c_str(), &info), 0) << file;
        EXPECT_EQ(info.st_mode & 0777u, 0660u) << file;
        EXPECT_EQ(info.st_gid, own->gr_gid) << file;
    }
}
#endif

TEST_F(RecordsSettingsWindow, CancelKeepsTheSettingsAsTheyWere) {
    Show(1);
    const RecordsSettings before = window->Records().Settings();
    driver.Then("RecordsSettingsForm", [](QWidget* d) {
        DialogDriver::Click(d->findChild<QRadioButton*>("RecordsCentral"));
        DialogDriver::Type(d->findChild<QLineEdit*>("RecordsUrl"), "postgresql://db/x?user=u");
        DialogDriver::Click(d->findChild<QCheckBox*>("RecordsRequired"));
        DialogDriver::ClickButton(d, "BitBtnCancel");
    });
    OpenSettings();
    ASSERT_TRUE(driver.Done());
    EXPECT_EQ(window->Records().Settings(), before);
    EXPECT_TRUE(SavedLines().empty());
    EXPECT_TRUE(window->Records().Recording());
}

// Records required but the journal cannot be opened (its name is taken by a folder): the
// commands start nothing and say why; without the requirement the window runs unrecorded.
TEST_F(RecordsSettingsWindow, RequiredRecordsThatCannotBeKeptRefuseTheCommands) {
    std::filesystem::create_directory(dir / "production.sqlite3");
    ASSERT_TRUE(WriteRecordsSettings(dir / kRecordsConfigFileName, {"", true, ""}, nullptr));
    Show(1);
    EXPECT_FALSE(window->Records().Recording());
    QString box;
    driver.Then("QMessageBox", [&](QWidget* b) {
        box = static_cast<QMessageBox*>(b)->text();
        DialogDriver::Click(static_cast<QMessageBox*>(b)->button(QMessageBox::Ok));
    });
    QTest::mouseClick(Find<QToolButton>("AutoSpdBtn"), Qt::LeftButton);
    ASSERT_TRUE(driver.Done());
    EXPECT_TRUE(box.startsWith("Production records are required")) << box.toStdString();
    EXPECT_FALSE(f.h().ch[1].Busy);
    EXPECT_EQ(Find<QLabel>("ProductionStatus")->text(), "Not recorded");
}

// An address kept with a password (by hand, or before passwords were refused) is not shipped
// to, and the log says why without showing the password; the journal is kept all the same.
TEST_F(RecordsSettingsWindow, AKeptAddressWithAPasswordIsNeitherUsedNorShown) {
    ASSERT_TRUE(WriteRecordsSettings(dir / kRecordsConfigFileName,
                                     {"postgresql://line3:s3cret@db.plant/production", false, ""},
                                     nullptr));
    Show(1);
    EXPECT_TRUE(window->Records().Recording());
    EXPECT_FALSE(window->Records().Shipping());
    EXPECT_EQ(Find<QLabel>("ProductionStatus")->text(), "Recorded in the journal");
    const QString memo = Find<QPlainTextEdit>("InfoMemo")->toPlainText();
    EXPECT_TRUE(memo.contains("must not carry a password: put it in ~/.pgpass"))
        << memo.toStdString();
    EXPECT_FALSE(memo.contains("s3cret")) << memo.toStdString();
}

TEST_F(RecordsSettingsWindow, AHeldJournalRefusesRequiredCommandsAndALossIsToldOnce) {
    // Seconds of waiting rather than minutes, and a queue of one record.
    const struct Env {
        Env() {
            qputenv("VEXLON_JOURNAL_BUSY_MS", "100");
            qputenv("VEXLON_JOURNAL_RETRY_MS", "20,100");
            qputenv("VEXLON_JOURNAL_QUEUE", "1");
        }
        ~Env() {
            for (const char* name :
                 {"VEXLON_JOURNAL_BUSY_MS", "VEXLON_JOURNAL_RETRY_MS", "VEXLON_JOURNAL_QUEUE"})
                qunsetenv(name);
        }
    } env;
    const QString journal = QString::fromStdString(dir / "production.sqlite3");
    {
        records::JournalStore store;
        QString error;
        ASSERT_TRUE(store.Open(journal, &error)) << error.toStdString();
    }
    ASSERT_TRUE(WriteRecordsSettings(dir / kRecordsConfigFileName, {"", true, ""}, nullptr));
    {
        // Another program holds the journal from before the window starts.
        QSqlDatabase holder = QSqlDatabase::addDatabase("QSQLITE", "holder");
        holder.setDatabaseName(journal);
        ASSERT_TRUE(holder.open());
        ASSERT_TRUE(QSqlQuery(holder).exec("BEGIN EXCLUSIVE"));
        Show(1);
        ASSERT_TRUE(window->Records().Recording());
        std::vector<QString> boxes;
        const auto answer = [&](QWidget* b) {
            boxes.push_back(static_cast<QMessageBox*>(b)->text());
            DialogDriver::Click(static_cast<QMessageBox*>(b)->button(QMessageBox::Ok));
        };
        driver.Then("QMessageBox", answer);
        QTest::mouseClick(Find<QToolButton>("AutoSpdBtn"), Qt::LeftButton);
        ASSERT_TRUE(driver.Done());
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(boxes[0].contains("the journal takes no writes now")) << boxes[0].toStdString();
        EXPECT_FALSE(f.h().ch[1].Busy);

        // Three records for a queue of one: two are lost, in one box.
        driver.Then("QMessageBox", answer);
        for (int n = 0; n < 3; ++n)
            f.h().records.sink->Put(Record{});
        ASSERT_TRUE(test::WaitFor([&] { return driver.Done(); }, 5000));
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_TRUE(boxes[1].startsWith("2 production record(s) could not be kept"))
            << boxes[1].toStdString();
        QLabel* status = Find<QLabel>("ProductionStatus");
        EXPECT_TRUE(
            test::WaitFor([&] { return status->text().startsWith("2 record(s) not kept"); }, 5000))
            << status->text().toStdString();
        QSqlQuery(holder).exec("ROLLBACK");
        holder.close();
    }
    QSqlDatabase::removeDatabase("holder");
    // Once the journal takes writes again the commands are no longer refused.
    EXPECT_TRUE(test::WaitFor([&] { return f.h().records.refusal.empty(); }, 5000));
}

}  // namespace
}  // namespace vexlon
