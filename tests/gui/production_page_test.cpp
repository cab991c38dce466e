// The production page against eight simulated units through the real platform layer: the
// numbers, the chart and the newest results after an automatic run with one failing socket,
// the job's history read back from the journal, and the export of a time range; the window's
// records against a central database, also one that fails under the window.
#include <gtest/gtest.h>
#include <QAction>
#include <QBarSeries>
#include <QBarSet>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <set>

#include "app/commands.h"
#include "app/records_settings.h"
#include "channel/channel_hold.h"
#include "core/number.h"
#include "dialog_driver.h"
#include "gui/demo_units.h"
#include "gui/main_window.h"
#include "gui/production_page.h"
#include "gui/recent_results_model.h"
#include "gui/window_records.h"
#include "host_fixture.h"
#include "job/chip_selection.h"
#include "pg_relay.h"
#include "pg_server.h"
#include "records/forwarder.h"
#include "records/journal_store.h"
#include "records/record_query.h"
#include "sim_station.h"
#include "temp_dir.h"
#include "wait_for.h"

namespace vexlon {
namespace {

using test::DialogDriver;
using Column = gui::ProductionPage::Column;
using test::WaitFor;

class PageWithUnits : public ::testing::Test {
  protected:
    test::TempDir dir;
    test::WorkingDirectory cwd{dir.Path()};
    gui::DemoUnits units;
    test::SimStation station;
    std::unique_ptr<Host>& host = station.host;
    test::FakeDialogs& dialogs = station.dialogs;
    std::unique_ptr<gui::MainWindow> window;
    DialogDriver driver;

    void Start(const QStringList& faults) {
        QString error;
        const QString table =
            units.Start(8, error, QStringList{"--no-pace", "--report-interval", "0"} + faults);
        ASSERT_FALSE(table.isEmpty()) << error.toStdString();
        station.Open(table);
        const std::string file = dir / "job.hex";
        ASSERT_TRUE(test::WriteJobImage(file, 0x8000, 0x08000000));
        dialogs.openAnswers.push_back(FileDialogResult{file, 5});
        test::ChooseTestPart(dialogs);
        OpenWindow();
        ASSERT_TRUE(AllUnitsConnected());
        window->Run(OpenChipDialog);
        QTest::mouseClick(window->findChild<QToolButton*>("SpdBtnOpen"), Qt::LeftButton);
        ASSERT_TRUE(host->images.imageLoaded);
        Click("SpdBtnDownLoad");
    }
    void OpenWindow() {
        window = std::make_unique<gui::MainWindow>(*host, std::vector<std::string>{});
        window->show();
    }
    // The program started again in the current folder: a new host and window on the same
    // units, which load the job Start wrote.
    void Restart(const std::function<void()>& beforeTheJob = {}) {
        station.NewHost();
        OpenWindow();
        if (beforeTheJob) beforeTheJob();
        window->Run(OpenChipDialog);
        dialogs.openAnswers.push_back(FileDialogResult{dir / "job.hex", 5});
        QTest::mouseClick(window->findChild<QToolButton*>("SpdBtnOpen"), Qt::LeftButton);
    }
    bool AllUnitsConnected() {
        return WaitFor([&] { return test::ConnectedUnits(*host) == 8; }, 10000);
    }
    void Check(const char* box) {
        QTest::mouseClick(window->findChild<QCheckBox*>(box), Qt::LeftButton);
    }
    void Click(const char* button) {
        QTest::mouseClick(window->findChild<QToolButton*>(button), Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return test::AllIdle(*host); }, 20000));
    }
    gui::ProductionPage& Page() { return window->Production(); }
    // The journal's records, read as every query reads them, once the writer has them all.
    std::vector<records::StoredRecord> Journal(std::size_t expected,
                                               const records::RecordFilter& filter = {}) {
        std::vector<records::StoredRecord> all;
        WaitFor(
            [&] {
                all.clear();
                QSqlDatabase db;
                QString error;
                if (records::OpenJournalForReading(db, window->Records().JournalPath(), "check",
                                                   &error))
                    records::ForEachRecord(
                        db, filter, [&](const records::StoredRecord& r) { all.push_back(r); },
                        &error);
                db = {};
                QSqlDatabase::removeDatabase("check");
                return all.size() >= expected;
            },
            5000);
        return all;
    }
};

// The newest results stay newest first and never more than 500, however they come in.
TEST(RecentResults, KeepTheNewest500NewestFirst) {
    gui::RecentResultsModel model;
    auto batch = [](int from, int count) {
        std::vector<gui::ResultRow> rows;  // oldest first, as records are made
        for (int i = from; i < from + count; ++i)
            rows.push_back({i, i % 8 + 1, {}, false, 0, "ok", {}});
        return rows;
    };
    model.Prepend(batch(0, 300));
    model.Prepend(batch(300, 1));
    model.Prepend(batch(301, 299));
    ASSERT_EQ(model.rowCount(), gui::RecentResultsModel::kLimit);
    for (int row : {0, 1, 298, 299, 499})
        EXPECT_EQ(model.Row(row).endedMs, 599 - row) << row;
    model.Prepend(batch(600, 700));  // more than the table holds at once
    ASSERT_EQ(model.rowCount(), gui::RecentResultsModel::kLimit);
    EXPECT_EQ(model.Row(0).endedMs, 1299);
    EXPECT_EQ(model.Row(499).endedMs, 800);
}

TEST_F(PageWithUnits, AutoRunWithOneFailingSocketShowsOnThePageAndInTheJobsHistory) {
    // Unit 5 answers its programming late and with a failure, so its record is the newest.
    Start({"--fault", "5:slow:1500@program-main", "--fault", "5:status:0x2C@program-main"});
    Click("AutoSpdBtn");
    std::vector<int> red;
    for (int c = 1; c <= 8; ++c)
        if (host->GaugeOf(c).red) red.push_back(c);
    ASSERT_EQ(red.size(), 1u);
    const int failing = red[0];

    // The page takes the results from its redraw timer, not from the test.
    ASSERT_TRUE(WaitFor([&] { return Page().Shown().Total().parts == 8; }, 3000));
    auto* chart = window->findChild<QChartView*>("ProductionChart");
    auto* bars = qobject_cast<QBarSeries*>(chart->chart()->series().at(0));
    ASSERT_NE(bars, nullptr);
    auto* numbers = window->findChild<QTableWidget*>("ProductionChannels");
    auto checkShown = [&](const char* view) {
        SCOPED_TRACE(view);
        for (int c = 1; c <= 8; ++c) {
            SCOPED_TRACE(c);
            const bool good = c != failing;
            const ChannelTally& t = Page().Shown().Of(c);
            EXPECT_EQ(t.parts, 1);
            EXPECT_EQ(t.good, good ? 1 : 0);
            EXPECT_EQ(bars->barSets().at(0)->at(c - 1), good ? 1.0 : 0.0);
            EXPECT_EQ(bars->barSets().at(1)->at(c - 1), good ? 0.0 : 1.0);
            EXPECT_EQ(numbers->item(c - 1, Column::Parts)->text(), "1");
            EXPECT_EQ(numbers->item(c - 1, Column::Failed)->text(), good ? "0" : "1");
            EXPECT_EQ(numbers->item(c - 1, Column::Yield)->text(), good ? "100.0 %" : "0.0 %");
            EXPECT_EQ(numbers->item(c - 1, Column::LastFailure)->text().isEmpty(), good);
        }
    };
    checkShown("since the window opened");

    auto* results = window->findChild<QTableView*>("ProductionResults");
    const QAbstractItemModel* model = results->model();
    EXPECT_EQ(model->data(model->index(0, gui::RecentResultsModel::Channel)).toInt(), failing);
    EXPECT_EQ(model->data(model->index(0, gui::RecentResultsModel::Result)).toString(), "ng");
    const QString message =
        model->data(model->index(0, gui::RecentResultsModel::Message)).toString();
    EXPECT_FALSE(message.isEmpty());
    EXPECT_EQ(numbers->item(failing - 1, Column::LastFailure)->text(), message);
    EXPECT_EQ(model->rowCount(), 16);  // the downloads are results too, though not parts

    // The job's history is the journal's aggregate: the same numbers once the writer has them.
    ASSERT_EQ(Journal(16).size(), 16u);
    auto* scope = window->findChild<QComboBox*>("ProductionScope");
    host->form.ViewPageCtrl = Page::Production;
    window->SyncAll();
    scope->setFocus();
    QTest::keyClick(scope, Qt::Key_Down);
    ASSERT_TRUE(Page().HistoryShown());
    checkShown("history");
    EXPECT_EQ(numbers->item(failing - 1, Column::LastFailure)->text(), message);
}

// Downloads, blank checks (failing on programmed chips) and a read make records but no parts:
// every channel whose parts were all good shows 100 %, now and in the job's history.
TEST_F(PageWithUnits, RecordsThatAreNoPartsLeaveTheYieldAlone) {
    Start({});
    Click("AutoSpdBtn");
    Click("AutoSpdBtn");
    Click("SpdBtnBlankChk");
    window->findChild<QAction*>("ReadDU32diChipID1")->trigger();
    ASSERT_TRUE(WaitFor([&] { return test::AllIdle(*host); }, 20000));
    const std::size_t records = 8 + 16 + 8 + 1;
    ASSERT_TRUE(WaitFor([&] { return Page().Shown().Total().parts == 16; }, 3000));
    auto* numbers = window->findChild<QTableWidget*>("ProductionChannels");
    auto checkShown = [&](const char* view) {
        SCOPED_TRACE(view);
        EXPECT_EQ(Page().Shown().Total().parts, 16);
        for (int c = 1; c <= 8; ++c) {
            SCOPED_TRACE(c);
            EXPECT_EQ(Page().Shown().Of(c).parts, 2);
            EXPECT_EQ(Page().Shown().Of(c).good, 2);
            EXPECT_EQ(numbers->item(c - 1, Column::Parts)->text(), "2");
            EXPECT_EQ(numbers->item(c - 1, Column::Yield)->text(), "100.0 %");
            EXPECT_TRUE(numbers->item(c - 1, Column::LastFailure)->text().isEmpty());
        }
    };
    checkShown("since the window opened");
    const auto journal = Journal(records);
    ASSERT_EQ(journal.size(), records);
    EXPECT_TRUE(std::any_of(journal.begin(), journal.end(), [](const auto& r) {
        return r.command == "blank-check" && r.result != "ok";
    }));
    auto* scope = window->findChild<QComboBox*>("ProductionScope");
    host->form.ViewPageCtrl = Page::Production;
    window->SyncAll();
    scope->setFocus();
    QTest::keyClick(scope, Qt::Key_Down);
    ASSERT_TRUE(Page().HistoryShown());
    checkShown("history");
}

TEST_F(PageWithUnits, ExportOfARangeWritesExactlyTheRecordsOfThatRange) {
    Start({});
    // The range begins at the next full second, after the download and before the Auto.
    const QDateTime from = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() + 1);
    while (QDateTime::currentDateTime() <= from.addMSecs(50))
        QTest::qWait(20);
    Click("AutoSpdBtn");
    ASSERT_EQ(Journal(16).size(), 16u);

    const std::string out = dir / "range.json";
    driver.Then("ExportRecordsForm", [&](QWidget* d) {
        d->findChild<QDateTimeEdit*>("ExportFrom")->setDateTime(from);
        auto* format = d->findChild<QComboBox*>("ExportFormat");
        format->setCurrentIndex(format->findText("JSON"));
        DialogDriver::Type(d->findChild<QWidget*>("ExportFile"), QString::fromStdString(out));
        DialogDriver::ClickButton(d, "BitBtnOK");
    });
    DialogDriver::Click(window->findChild<QWidget*>("ProductionExport"));
    ASSERT_TRUE(driver.Done());

    QFile file(QString::fromStdString(out));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray exported = QJsonDocument::fromJson(file.readAll()).array();
    records::RecordFilter range;
    range.sinceMs = from.toMSecsSinceEpoch();
    std::set<qint64> expected, written;
    for (const auto& r : Journal(8, range)) {
        expected.insert(r.seq);
        EXPECT_EQ(r.command, "auto");
    }
    for (const auto& r : exported)
        written.insert(r.toObject()["seq"].toInteger());
    EXPECT_EQ(expected.size(), 8u);
    EXPECT_EQ(written, expected);
    EXPECT_EQ(exported.size(), 8);
}

TEST_F(PageWithUnits, HeldChannelIsPassedOverByAutoUntilReleased) {
    QTemporaryDir config;  // the window keeps the hold setting in the user's settings
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config.path());
    Start({"--fault", "5:status:0x2C@program-main"});
    auto showPage = [&] {
        host->form.ViewPageCtrl = Page::Production;
        window->SyncAll();
    };
    showPage();
    DialogDriver::Click(window->findChild<QCheckBox*>("HoldOn"));
    DialogDriver::Type(window->findChild<QSpinBox*>("HoldAfter"), "2");
    ASSERT_TRUE(host->hold.setting.on);
    ASSERT_EQ(host->hold.setting.after, 2);

    Click("AutoSpdBtn");
    int failing = 0;
    for (int c = 1; c <= 8; ++c)
        if (host->GaugeOf(c).red) failing = c;
    ASSERT_NE(failing, 0);
    EXPECT_FALSE(IsHeld(*host, failing));
    Click("AutoSpdBtn");
    ASSERT_TRUE(IsHeld(*host, failing));

    auto parts = [&](int c) {
        Page().Flush();
        return Page().Shown().Of(c).parts;
    };
    Click("AutoSpdBtn");  // passes the held channel over, runs the other seven
    for (int c = 1; c <= 8; ++c)
        EXPECT_EQ(parts(c), c == failing ? 2 : 3) << c;
    EXPECT_TRUE(IsHeld(*host, failing));

    showPage();
    auto* release = window->findChild<QPushButton*>(QString("Release%1").arg(failing));
    ASSERT_TRUE(release->isEnabled());
    DialogDriver::Click(release);
    EXPECT_FALSE(IsHeld(*host, failing));
    EXPECT_FALSE(release->isEnabled());
    Click("AutoSpdBtn");  // the channel is back: it runs (and fails) again
    for (int c = 1; c <= 8; ++c)
        EXPECT_EQ(parts(c), 4 - (c == failing)) << c;
}

// The station's pace on the page comes from the journal's timed parts of the last 8 hours:
// another station's parts, an interrupted run and a part from before the 8 hours change none
// of it, and a span over 10 minutes is no cycle.
TEST_F(PageWithUnits, ThePaceOfTheStationAndItsChannelsFromTheJournal) {
    Start({});  // downloads only: records, but no parts
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    constexpr qint64 kMinute = 60 * 1000;
    const std::string here = host->records.station;
    const struct {
        std::string station;
        int channel;
        qint64 endedAgo, took;  // ms
        RecordResult result;
    } timed[] = {
        {here, 1, 40 * kMinute, 20000, RecordResult::Good},
        {here, 1, 39 * kMinute, 40000, RecordResult::Failed},
        {here, 1, 37 * kMinute, 30000, RecordResult::Good},
        {here, 1, 10 * kMinute, 30000, RecordResult::Good},  // 27 minutes on: no cycle
        {here, 2, 9 * kMinute, 50000, RecordResult::Good},
        {here, 2, 8 * kMinute, 5000, RecordResult::Interrupted},
        {here, 2, 3 * kMinute, 10000, RecordResult::Good},
        {here, 2, 9 * 60 * kMinute, 10000, RecordResult::Good},  // before the 8 hours
        {here, 3, 100 * kMinute, 20000, RecordResult::Good},
        {here, 3, 99 * kMinute, 40000, RecordResult::Good},
        {"elsewhere", 1, 38 * kMinute, 99000, RecordResult::Good},
        {"elsewhere", 2, 2 * kMinute, 99000, RecordResult::Good},
    };
    {
        records::JournalStore store;
        QString error;
        ASSERT_TRUE(store.Open(window->Records().JournalPath(), &error)) << error.toStdString();
        std::vector<records::JournalEntry> entries;
        for (const auto& t : timed) {
            Record r;
            r.station = t.station;
            r.channel = t.channel;
            r.endedMs = now - t.endedAgo;
            r.startedMs = r.endedMs - t.took;
            r.command = "auto";
            r.result = t.result;
            r.job.partName = "part-a";
            r.run.number = 1;
            r.run.startedMs = r.startedMs;
            r.run.command = "auto";
            entries.push_back({false, false, r, 0, 0});
        }
        ASSERT_TRUE(store.Write(entries, &error)) << error.toStdString();
    }
    Page().Open();
    // Eight parts of this station in the 8 hours; three of them in the last 15 minutes.
    EXPECT_EQ(window->findChild<QLabel*>("ProductionPace")->text(),
              "Parts per hour: 12.0 in the last 15 minutes, 1.0 over the last 8 hours");
    auto* numbers = window->findChild<QTableWidget*>("ProductionChannels");
    const struct {
        int channel;
        const char* operation;
        const char* cycle;
    } shown[] = {
        {1, "30.0 s", "90.0 s"}, {2, "30.0 s", "360.0 s"}, {3, "30.0 s", "60.0 s"}, {4, "", ""}};
    for (const auto& s : shown) {
        SCOPED_TRACE(s.channel);
        EXPECT_EQ(numbers->item(s.channel - 1, Column::OpTime)->text(), s.operation);
        EXPECT_EQ(numbers->item(s.channel - 1, Column::Cycle)->text(), s.cycle);
    }
}

// A window started again after a crash comes up with the project's stale start value; once the
// same job is loaded with serial numbers on, it continues where the journal says the job got.
TEST_F(PageWithUnits, ARestartedWindowContinuesTheJobsSerialNumbersFromTheJournal) {
    Start({});
    Check("CheckBoxSN");
    Check("ChkBoxPCSN");
    Click("AutoSpdBtn");
    const NumberResult advanced = ReadInteger(host->form.SNEdit1.text);
    ASSERT_TRUE(advanced);
    ASSERT_GT(*advanced.value, 0);
    window->close();  // the ports closed, the journal written to the end
    window.reset();
    host.reset();

    Restart();
    ASSERT_TRUE(host->images.imageLoaded);
    auto* edit = window->findChild<QLineEdit*>("SNEdit1");
    EXPECT_EQ(ReadInteger(edit->text().toStdString()).value, 0);  // serial numbers still off
    // A setting changed but not yet sent: looking the numbers up takes no snapshot of it, so
    // Program still sends what the last command took.
    const std::uint8_t settle = host->settings.insertSettle;
    window->findChild<QSpinBox*>("SpinEditIn")->setValue(host->form.SpinEditIn.value + 300);
    Check("CheckBoxSN");
    EXPECT_EQ(host->settings.insertSettle, settle);
    EXPECT_EQ(ReadInteger(edit->text().toStdString()).value, advanced.value)
        << edit->text().toStdString();
    const QString memo = window->findChild<QPlainTextEdit*>("InfoMemo")->toPlainText();
    EXPECT_TRUE(memo.contains(
        QString::fromStdString("Serial number continues from the production records at " +
                               host->form.SNEdit1.text + " (the job was at 0x00000000).")))
        << memo.toStdString();
    // The next run programs from there.
    Check("ChkBoxPCSN");
    ASSERT_TRUE(AllUnitsConnected());
    Click("AutoSpdBtn");
    const auto all = Journal(24);  // the download's eight, then two automatic runs
    std::vector<qint64> serials;
    for (const auto& r : all)
        if (r.hostCounter >= 0) serials.push_back(r.hostCounter);
    ASSERT_EQ(serials.size(), 16u);
    // Each run's records carry the host's counter at the run: the second starts where the
    // first left off, not at the stale value again.
    EXPECT_EQ(std::count(serials.begin(), serials.end(), 0), 8);
    EXPECT_EQ(std::count(serials.begin(), serials.end(), *advanced.value), 8);
}

// Two stations, both windows, on one central database: the second downloads to its eight units
// the serial-number start value the first had downloaded to its eight, and is told once, with
// one line and one box, once the forwarder has shipped its records.
TEST_F(PageWithUnits, AStartValueAnotherStationDownloadedIsReportedInTheWindow) {
    test::PgServer pg;
    ASSERT_TRUE(pg.Problem().isEmpty()) << pg.Problem().toStdString();
    const RecordsSettings central{pg.Url().toStdString(), false, ""};
    std::string error;
    ASSERT_TRUE(WriteRecordsSettings(RecordsConfigPath(dir.Path()), central, &error)) << error;
    Start({});
    host->records.station = "station A";
    Check("CheckBoxSN");
    Click("SpdBtnDownLoad");
    // Shipped while the window runs: its closing grace is a few seconds, which a busy machine
    // may not give the forwarder.
    ASSERT_TRUE(WaitFor(
        [&] {
            QString why;
            return Journal(16).size() == 16 &&
                   records::ForwardBacklog(window->Records().JournalPath(), &why) == 0;
        },
        60000));
    window->close();
    window.reset();
    host.reset();
    EXPECT_EQ(pg.Psql("SELECT count(*) FROM results WHERE serial_on = 1").trimmed(), "8");
    // The first station has nothing to be told.
    for (const test::BoxRecord& box : dialogs.boxes) {
        EXPECT_EQ(box.text.find("already been downloaded"), std::string::npos) << box.text;
    }

    test::TempDir second;
    test::WorkingDirectory inSecond{second.Path()};
    ASSERT_TRUE(WriteRecordsSettings(RecordsConfigPath(second.Path()), central, &error)) << error;
    Restart([&] { host->records.station = "station B"; });
    Check("CheckBoxSN");
    ASSERT_TRUE(AllUnitsConnected());
    dialogs.boxes.clear();  // the start's own (this folder has no unit firmware file)
    Click("SpdBtnDownLoad");
    // The window's own timer reports; the test only waits. A machine so busy that the check
    // took over 5 s has told that first, truthfully; the check's own box is the one looked at.
    const auto isUnchecked = [](const test::BoxRecord& box) {
        return box.text.find("could not be checked: central database away") != std::string::npos;
    };
    const auto dropUnchecked = [&] {
        std::erase_if(dialogs.boxes, isUnchecked);
        return !dialogs.boxes.empty();
    };
    ASSERT_TRUE(WaitFor(dropUnchecked, 30000));
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].icon, BoxIcon::Warning);
    const QString memo = window->findChild<QPlainTextEdit*>("InfoMemo")->toPlainText();
    // Sixteen units had the one start value: it is told once.
    EXPECT_EQ(memo.count("Serial-number start value 0x00000000 of serial space \"|CPT2816QN16-A1|"),
              1)
        << memo.toStdString();
    EXPECT_EQ(memo.count("was also downloaded to units at station station A at "), 1);
    EXPECT_EQ(dialogs.boxes[0].text.rfind("1 serial-number start value(s) downloaded here had "
                                          "already been downloaded",
                                          0),
              0u)
        << dialogs.boxes[0].text;
    // Every record of the download has been checked centrally by now, so nothing is left for a
    // second box.
    EXPECT_EQ(pg.Psql("SELECT count(*) FROM results WHERE station = 'station B'").trimmed(), "8");
    EXPECT_TRUE(window->Records().TakeDuplicates().empty());
    std::erase_if(dialogs.boxes, isUnchecked);
    EXPECT_EQ(dialogs.boxes.size(), 1u);
}

// The central database is away: the download does not wait for it, and a few seconds later the
// operator is told, once for the one start value the eight units got, that it could not be
// checked against other stations.
TEST_F(PageWithUnits, AStartValueThatCannotBeCheckedInTimeIsTold) {
    // Nothing listens on port 1 of the loopback.
    const RecordsSettings away{"postgresql://127.0.0.1:1/records?user=line", false, ""};
    std::string error;
    ASSERT_TRUE(WriteRecordsSettings(RecordsConfigPath(dir.Path()), away, &error)) << error;
    Start({});
    Check("CheckBoxSN");
    ASSERT_TRUE(AllUnitsConnected());
    dialogs.boxes.clear();
    Click("SpdBtnDownLoad");
    EXPECT_EQ(Journal(16).size(), 16u);  // programming went on
    ASSERT_TRUE(WaitFor([&] { return !dialogs.boxes.empty(); }, 30000));
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text.rfind("1 serial-number start value(s) downloaded here could "
                                          "not be checked: central database away.",
                                          0),
              0u)
        << dialogs.boxes[0].text;
    const QString memo = window->findChild<QPlainTextEdit*>("InfoMemo")->toPlainText();
    EXPECT_EQ(memo.count("Serial-number start value 0x00000000 downloaded here could not be "
                         "checked: central database away."),
              1)
        << memo.toStdString();
}

// The window's forwarder lives as long as the window: whatever the central database does under
// it (a batch cut in the middle, a commit whose answer is lost, a server that stops answering in
// the middle of a batch and is restarted), it connects again by itself, and every record of the
// journal ends in the central database once, without the window being started again.
TEST_F(PageWithUnits, TheForwarderComesBackFromEveryFailureOfTheCentralDatabaseByItself) {
    test::PgServer pg;
    ASSERT_TRUE(pg.Problem().isEmpty()) << pg.Problem().toStdString();
    test::PgRelay relay(pg.SocketFolder());
    ASSERT_TRUE(relay.Running());
    const RecordsSettings central{relay.Url(pg.User()).toStdString(), false, ""};
    std::string error;
    ASSERT_TRUE(WriteRecordsSettings(RecordsConfigPath(dir.Path()), central, &error)) << error;
    Start({});
    int records = 8;  // the download's
    // The journal holds the records and the forwarder has had every one acknowledged.
    const auto allShipped = [&] {
        return WaitFor(
            [&] {
                QString why;
                return Journal(records).size() == static_cast<std::size_t>(records) &&
                       records::ForwardBacklog(window->Records().JournalPath(), &why) == 0;
            },
            60000);
    };
    ASSERT_TRUE(allShipped()) << relay.Trace();
    using Fault = test::PgRelay::Fault;
    using Seen = test::PgRelay::Seen;
    struct Case {
        const char* what;
        Fault fault;
        bool (*struck)(const Seen&);
    };
    const Case cases[] = {
        {"a batch cut in the middle", Fault::Cut, [](const Seen& s) { return s.cuts == 1; }},
        {"the answer to a commit lost", Fault::DropCommitAnswer,
         [](const Seen& s) { return s.commitAnswersDropped == 1; }},
        {"no answer in the middle of a batch, then a restart", Fault::Stall,
         [](const Seen& s) { return s.stalls == 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        relay.Arm(c.fault);
        Click("AutoSpdBtn");
        records += 8;
        ASSERT_TRUE(WaitFor([&] { return c.struck(relay.Counts()); }, 60000)) << relay.Trace();
        relay.Pass();
        ASSERT_TRUE(allShipped()) << relay.Trace();
        EXPECT_EQ(pg.Psql("SELECT count(*), count(DISTINCT station_seq), min(station_seq), "
                          "max(station_seq) FROM results")
                      .toStdString(),
                  QString("%1|%1|1|%1").arg(records).toStdString());
    }
}

}  // namespace
}  // namespace vexlon
