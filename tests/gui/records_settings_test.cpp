// The records settings of the window, reached from the production page: the address is checked
// before the dialog closes, the choice is kept in the start folder and the records start anew
// with it; Cancel changes nothing. Required records refuse the commands while the journal
// takes no writes, and a loss of records is told; so does a journal that takes no writes at
// all, unwritable or under a file-size limit.
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <optional>

#ifndef _WIN32
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "app/records_settings.h"
#include "core/text_file.h"
#include "file_size_limit.h"
#include "gui/window_records.h"
#include "real_window.h"
#include "records/journal_store.h"
#include "records/station_records.h"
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

// The station name is set in the dialog as --station sets it, kept, and carried by the
// window's records from then on; cleared, the records carry the host's name again.
TEST_F(RecordsSettingsWindow, TheStationNameIsSetKeptAndCarried) {
    Show(1);
    for (const std::string name : {"line-7", ""}) {
        SCOPED_TRACE(name);
        driver.Then("RecordsSettingsForm", [&](QWidget* d) {
            DialogDriver::Type(d->findChild<QLineEdit*>("RecordsStation"),
                               QString::fromStdString(name));
            DialogDriver::ClickButton(d, "BitBtnOK");
        });
        OpenSettings();
        ASSERT_TRUE(driver.Done());
        RecordsSettings read;
        ASSERT_TRUE(ReadRecordsSettings(dir / kRecordsConfigFileName, read, nullptr));
        EXPECT_EQ(read.station, name);
        EXPECT_EQ(window->Records().Settings(), read);
        EXPECT_EQ(f.h().records.station, name.empty() ? records::DefaultStationName() : name);
    }
}

TEST_F(RecordsSettingsWindow, SerialContinuityCanBeSwitchedOffAndOnAgain) {
    Show(1);
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        driver.Then("RecordsSettingsForm", [&](QWidget* d) {
            auto* box = d->findChild<QCheckBox*>("RecordsContinueSerials");
            if (box->isChecked() != on) DialogDriver::Click(box);
            DialogDriver::ClickButton(d, "BitBtnOK");
        });
        OpenSettings();
        ASSERT_TRUE(driver.Done());
        RecordsSettings read;
        ASSERT_TRUE(ReadRecordsSettings(dir / kRecordsConfigFileName, read, nullptr));
        EXPECT_EQ(read.continueSerials, on);
        EXPECT_EQ(window->Records().Settings(), read);
        const auto lines = SavedLines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "continue-serials=no"), on ? 0 : 1);
    }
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

// A journal that takes no writes at all: unwritable for the window's writer (the super-user,
// whom file modes do not stop, starts the records with the file-system identity of "nobody",
// which the writer thread keeps), or under a file-size limit that the open meets or, past the
// open, the first commit meets. With records required the commands are refused and say why;
// without, the window runs on, its status never says the records are kept, and what is lost is
// told in the log and in a box.
struct NoWritesCase {
    const char* what;
    bool unwritable;
    rlim_t sizeLimit;  // 0: none
    bool required;
};

class JournalWithoutWrites : public RecordsSettingsWindow,
                             public ::testing::WithParamInterface<NoWritesCase> {};

constexpr rlim_t kBelowTheOpen = 1024;       // less than SQLite's shared-memory index
constexpr rlim_t kBelowACommit = 32 * 1024;  // the index, and fewer pages than a commit writes

TEST_P(JournalWithoutWrites, RefusesRequiredCommandsAndTellsTheLossOtherwise) {
    const NoWritesCase& c = GetParam();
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
    const std::string journal = dir / "production.sqlite3";
    {
        records::JournalStore store;
        QString error;
        ASSERT_TRUE(store.Open(QString::fromStdString(journal), &error)) << error.toStdString();
    }
    ASSERT_TRUE(WriteRecordsSettings(dir / kRecordsConfigFileName, {"", c.required, ""}, nullptr));
    std::optional<test::FileSizeLimit> limit;
    if (c.sizeLimit) limit.emplace(c.sizeLimit);
    if (c.unwritable) {
        // The window reads its folder and settings as ever; only the journal is closed to it.
        ASSERT_EQ(::chmod(journal.c_str(), 0444), 0);
        ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
        ASSERT_EQ(::chmod((dir / kRecordsConfigFileName).c_str(), 0644), 0);
    }
    // The file-system identity of "nobody" for this thread and the threads it starts, until
    // the window has started its records; setfsuid answers the identity before the call, so a
    // second call tells whether the first took.
    struct AsNobody {
        bool on = false;
        void Take() {
            constexpr uid_t kNobody = 65534;
            ::setfsgid(kNobody);
            ::setfsuid(kNobody);
            on = ::setfsuid(kNobody) == static_cast<int>(kNobody);
            if (!on) Give();
        }
        void Give() {
            ::setfsuid(0);
            ::setfsgid(0);
        }
        ~AsNobody() {
            if (on) Give();
        }
    } nobody;
    const bool asNobody = c.unwritable && ::geteuid() == 0;
    if (asNobody) {
        nobody.Take();
        if (!nobody.on) GTEST_SKIP() << "the super-user cannot act as nobody here";
    }
    std::vector<QString> boxes;
    const auto answer = [&](QWidget* b) {
        boxes.push_back(static_cast<QMessageBox*>(b)->text());
        DialogDriver::Click(static_cast<QMessageBox*>(b)->button(QMessageBox::Ok));
    };
    if (!c.required && c.sizeLimit != kBelowACommit) driver.Then("QMessageBox", answer);
    Show(1);
    ASSERT_TRUE(driver.Done());
    if (nobody.on) {
        nobody.Give();
        nobody.on = false;
    }
    QLabel* status = Find<QLabel>("ProductionStatus");
    const bool opened = c.sizeLimit == kBelowACommit;
    ASSERT_EQ(window->Records().Recording(), opened);
    if (opened) {
        // Three records for a queue of one: the first stays queued for the journal, which
        // refuses it, and the other two are lost, told in one box.
        driver.Then("QMessageBox", answer);
        for (int n = 0; n < 3; ++n)
            f.h().records.sink->Put(Record{});
        ASSERT_TRUE(test::WaitFor([&] { return driver.Done(); }, 10000));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(boxes[0].startsWith("2 production record(s) could not be kept"))
            << boxes[0].toStdString();
        EXPECT_TRUE(
            test::WaitFor([&] { return status->text().contains("waiting for the journal"); }, 5000))
            << status->text().toStdString();
        EXPECT_TRUE(status->text().startsWith("2 record(s) not kept"))
            << status->text().toStdString();
        EXPECT_TRUE(MemoLines().join('\n').contains(
            "Production records: 2 production record(s) could not be kept"));
    } else {
        EXPECT_EQ(status->text(), "Not recorded");
        if (!c.required) {
            EXPECT_TRUE(MemoLines().join('\n').contains(
                "Production records: the window's runs are not recorded."))
                << MemoLines().join('\n').toStdString();
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_TRUE(boxes[0].startsWith("Production records cannot be kept: records file"))
                << boxes[0].toStdString();
        }
    }
    EXPECT_EQ(f.h().records.refusal.empty(), !c.required) << f.h().records.refusal;
    if (c.required) {
        boxes.clear();
        driver.Then("QMessageBox", answer);
        QTest::mouseClick(Find<QToolButton>("AutoSpdBtn"), Qt::LeftButton);
        ASSERT_TRUE(driver.Done());
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(boxes[0].startsWith("Production records are required"))
            << boxes[0].toStdString();
        EXPECT_FALSE(f.h().ch[1].Busy);
    }
    // Nothing the window made went into the journal.
    limit.reset();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "count");
        db.setDatabaseName(QString::fromStdString(journal));
        db.setConnectOptions("QSQLITE_OPEN_READONLY");
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("SELECT count(*) FROM results") && q.next());
        EXPECT_EQ(q.value(0).toInt(), 0);
        q = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase("count");
}

const NoWritesCase kNoWritesCases[] = {
    {"UnwritableRequired", true, 0, true},
    {"Unwritable", true, 0, false},
    {"SizeLimitAtTheOpenRequired", false, kBelowTheOpen, true},
    {"SizeLimitAtTheOpen", false, kBelowTheOpen, false},
    {"SizeLimitAtTheFirstCommitRequired", false, kBelowACommit, true},
    {"SizeLimitAtTheFirstCommit", false, kBelowACommit, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, JournalWithoutWrites, ::testing::ValuesIn(kNoWritesCases),
                         [](const ::testing::TestParamInfo<NoWritesCase>& param) {
                             return std::string(param.param.what);
                         });

}  // namespace
}  // namespace vexlon
