// Production records of vexlon-cli runs against vexlon-sim, read back from the journal file
// after the program has ended: every outcome kind, a kill -9 in the middle of looped runs,
// serial numbers that continue after the kill, and journals that cannot be used.
#include <gtest/gtest.h>

#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <functional>
#include <map>
#include <set>

#include "app/records_settings.h"
#include "cli_fixture.h"
#include "records/journal_store.h"
#include "records/record_file_export.h"

namespace vexlon::test {
namespace {

// Runs a query on the journal file with a connection of its own; the rows as text.
std::vector<QStringList> Query(const QString& path, const QString& sql) {
    std::vector<QStringList> rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "check");
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql)) {
                while (q.next()) {
                    QStringList row;
                    for (int i = 0; i < q.record().count(); ++i)
                        row << q.value(i).toString();
                    rows.push_back(row);
                }
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase("check");
    return rows;
}

class Records : public Cli {
  protected:
    QString Journal() const { return File("production.sqlite3"); }
    QString WriteImage() const { return Cli::WriteImage("image.hex"); }
    QStringList AutoArgs() const {
        return {"auto",
                "--chip",
                kPart,
                "--file",
                File("image.hex"),
                "--serial-table",
                QString::fromStdString(sim->TablePath())};
    }
    // The serial table goes in through AutoArgs: the records and yield commands take none.
    CliRun Run(const QStringList& args) { return RunCli(args, dir.path(), 60000); }
    // The records as the records command exports them.
    QJsonArray Exported(const QStringList& extra = {}) {
        const CliRun r = Run(QStringList{"records", "--format", "json"} + extra);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).array();
    }
};

TEST_F(Records, EveryOutcomeOfAnAutoRunIsRecordedWithItsFields) {
    StartSim({"--units", "6", "--fault", "2:status:0x2C@program-main", "--fault",
              "3:no-reply@blank-check", "--fault", "4:hangup-at-step:3", "--fault",
              "5:broken-frame@read-main"});
    ASSERT_FALSE(WriteImage().isEmpty());
    const CliRun r = Run(AutoArgs() << "--station"
                                    << "line-7"
                                    << "--sn-start"
                                    << "0x500");
    ASSERT_TRUE(r.finished) << r.err;
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const QJsonArray records = Exported();
    ASSERT_EQ(records.size(), 6) << Run({"records"}).out;
    struct Expect {
        QString result;
        int status;
    };
    const std::map<int, Expect> expected = {{1, {"ok", -1}},      {2, {"ng", 0x2C}},
                                            {3, {"timeout", -1}}, {4, {"hangup", -1}},
                                            {5, {"ng", 0x2A}},    {6, {"ok", -1}}};
    std::set<QString> runs;
    for (const QJsonValue& v : records) {
        const QJsonObject o = v.toObject();
        const int unit = o["device"].toString().back().digitValue() + 1;
        SCOPED_TRACE(unit);
        ASSERT_TRUE(expected.count(unit));
        EXPECT_EQ(o["result"].toString(), expected.at(unit).result);
        EXPECT_EQ(o["status"].toInt(-1), expected.at(unit).status);
        EXPECT_EQ(o["station"].toString(), "line-7");
        EXPECT_EQ(o["command"].toString(), "auto");
        EXPECT_EQ(o["part"].toString(), kPart);
        EXPECT_EQ(o["image_sha256"].toString().size(), 64);
        EXPECT_FALSE(o["unit_model"].toString().isEmpty());
        // No download by this program: what the units hold is not known; the host's counter
        // is told as what it is.
        EXPECT_FALSE(o.contains("serial_start"));
        EXPECT_EQ(o["host_counter"].toInt(), 0x500);
        EXPECT_LE(o["started"].toString(), o["ended"].toString());
        runs.insert(QString::number(o["run"].toInt()));
    }
    EXPECT_EQ(runs.size(), 1u);
    // The yield of the same records.
    const CliRun y = Run({"yield"});
    EXPECT_EQ(y.exitCode, 0) << y.err;
    EXPECT_NE(y.out.find("parts 6  good 2  failed 4  yield per attempt 33.33%"), std::string::npos)
        << y.out;
    EXPECT_NE(y.out.find("Flash Memory错误！"), std::string::npos) << y.out;
    EXPECT_EQ(Exported({"--result", "ng"}).size(), 4);
    EXPECT_EQ(Exported({"--station", "other"}).size(), 0);
}

// A channel whose every part was good is at 100 %, however many downloads, checks, reads and
// interruptions it had besides: they are records, but no parts.
TEST_F(Records, TheYieldCountsPartsAloneAmongTheOtherRecords) {
    StartSim(kPartsDayUnit);
    ASSERT_FALSE(WriteImage().isEmpty());
    EXPECT_EQ(PartsDay(*sim, dir.path(), File("image.hex")),
              (std::vector<int>{0, 0, 0, 0, 1, 0, 130}));
    std::multiset<std::pair<QString, QString>> kinds;
    for (const QJsonValue& v : Exported()) {
        const QJsonObject o = v.toObject();
        kinds.insert({o["command"].toString(), o["result"].toString()});
    }
    EXPECT_EQ(kinds, (std::multiset<std::pair<QString, QString>>{{"download", "ok"},
                                                                 {"auto", "ok"},
                                                                 {"auto", "ok"},
                                                                 {"auto", "ok"},
                                                                 {"blank-check", "ng"},
                                                                 {"read-id", "ok"},
                                                                 {"auto", "interrupted"}}));
    const CliRun y = Run({"yield"});
    EXPECT_EQ(y.exitCode, 0) << y.err;
    for (const char* line : {"channel 1", "all"}) {
        const std::string start = std::string(line) + "  ";
        const auto at = y.out.find(start);
        ASSERT_NE(at, std::string::npos) << y.out;
        EXPECT_EQ(y.out.substr(at, y.out.find('\n', at) - at).substr(14),
                  "  parts 3  good 3  failed 0  yield per attempt 100.00%")
            << y.out;
    }
}

// The backlog is counted against a central database only when one is set: by --records-url,
// by the window's records settings in the start folder, or by a run that shipped the journal.
TEST_F(Records, TheBacklogSaysWhenNoCentralDatabaseIsSet) {
    {
        records::JournalStore store;
        QString error;
        ASSERT_TRUE(store.Open(Journal(), &error)) << error.toStdString();
        std::vector<records::JournalEntry> entries(2);
        for (records::JournalEntry& e : entries) {
            e.record.station = "line-1";
            e.record.command = "auto";
            e.record.channel = 1;
        }
        ASSERT_TRUE(store.Write(entries, &error)) << error.toStdString();
    }
    const std::string waiting = "2 record(s) not yet shipped to the central database\n";
    const std::string url = "postgresql://db.plant/production?user=line3";
    struct Case {
        const char* name;
        QStringList extra;
        std::string windowUrl;
        std::string out;
    };
    const Case cases[] = {
        {"none set",
         {},
         "",
         "no central database is set: the journal's 2 record(s) are kept in it alone (a run "
         "with --records-url, or the window's Records Settings, sets one)\n"},
        {"--records-url", {"--records-url", QString::fromStdString(url)}, "", waiting},
        {"the window's settings", {}, url, waiting},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        ASSERT_TRUE(WriteRecordsSettings(RecordsConfigPath(dir.path().toStdString()),
                                         RecordsSettings{c.windowUrl, false, "", ""}, &error))
            << error;
        const CliRun r = Run(QStringList{"records", "--backlog"} + c.extra);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
}

// What leaves the journal: the hold of a channel is in every export, a cell a spreadsheet
// would run as a formula stays text, and an export that could not be written is no success.
TEST_F(Records, ExportsCarryTheHoldKeepCellsAsTextAndTellAFailedWrite) {
    StartSim({"--units", "2", "--fault", "2:status:0x2C@program-main"});
    ASSERT_FALSE(WriteImage().isEmpty());
    // Unit 2 fails twice and its channel is held by the second failure.
    for (int run = 0; run < 2; ++run) {
        const CliRun r = Run(AutoArgs() << "--station"
                                        << "=1+2"
                                        << "--hold-after"
                                        << "2");
        EXPECT_EQ(r.exitCode, 1) << r.err;
    }
    const QJsonArray records = Exported();
    ASSERT_EQ(records.size(), 4);
    int held = 0;
    for (const QJsonValue& v : records) {
        const QJsonObject o = v.toObject();
        EXPECT_EQ(o["station"].toString(), "=1+2");
        // Units of the simulator sit on ports the system tells no more of.
        EXPECT_EQ(o["socket"].toString(), o["port"].toString());
        if (!o["held"].toBool()) continue;
        ++held;
        EXPECT_EQ(o["result"].toString(), "ng");
    }
    EXPECT_EQ(held, 1);
    const CliRun csv = Run({"records", "--format", "csv"});
    EXPECT_EQ(csv.exitCode, 0) << csv.err;
    const QStringList lines = QString::fromStdString(csv.out).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines[0].endsWith(
        ",offline,held,serial_big_endian,serial_downloaded,host_counter,serial_space,socket"))
        << lines[0].toStdString();
    EXPECT_EQ(lines.filter(QRegularExpression(",'=1\\+2,")).size(), 4) << csv.out;
    // offline and held, then the serial block's byte order, download, the host's counter, the
    // block's serial space and the socket, which is the port here.
    EXPECT_EQ(lines.filter(QRegularExpression(",ng,.*,0,1,[^,]*,[^,]*,[^,]*,[^,]*,[^,]*/unit\\d$"))
                  .size(),
              1)
        << csv.out;
    EXPECT_EQ(
        lines.filter(QRegularExpression(",0,0,[^,]*,[^,]*,[^,]*,[^,]*,[^,]*/unit\\d$")).size(), 3)
        << csv.out;

    ASSERT_TRUE(QFile::exists("/dev/full"));
    QProcess full;
    full.setWorkingDirectory(dir.path());
    full.setStandardOutputFile("/dev/full");
    full.start(VEXLON_CLI_PATH, {"records", "--format", "json"});
    ASSERT_TRUE(full.waitForFinished(30000));
    EXPECT_EQ(full.exitCode(), 7);
    EXPECT_TRUE(full.readAllStandardError().contains("could not all be written"));
}

// The window's export over a file the operator already has: one that fails midway (here the
// journal cannot be read) leaves the old file as it was.
TEST(RecordsExport, AFailedExportLeavesTheOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("shift.csv");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the old export\n");
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "empty");
        db.setDatabaseName(dir.filePath("not-a-journal.sqlite3"));
        ASSERT_TRUE(db.open());
        qint64 count = -1;
        QString error;
        EXPECT_FALSE(
            records::ExportRecordsToFile(db, {}, records::ExportFormat::Csv, path, &count, &error));
        EXPECT_FALSE(error.isEmpty());
        db.close();
    }
    QSqlDatabase::removeDatabase("empty");
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "the old export\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);  // no temporary left behind
}

TEST_F(Records, OfflineReportsAreRecorded) {
    StartSim({"--units", "2", "--report-interval", "300", "--fault", "2:status:0x45@offline-run"});
    ASSERT_FALSE(WriteImage().isEmpty());
    QStringList download = AutoArgs();
    download[0] = "download";
    ASSERT_EQ(Run(download).exitCode, 0);
    const CliRun r = Run(
        {"offline", "--listen", "2", "--serial-table", QString::fromStdString(sim->TablePath())});
    ASSERT_TRUE(r.finished) << r.err;
    QJsonArray records = Exported();
    ASSERT_EQ(records.size() > 2 ? records[1].toObject()["command"].toString() : "", "download");
    records.removeFirst();
    records.removeFirst();
    std::map<QString, int> perUnit;
    for (const QJsonValue& v : records) {
        const QJsonObject o = v.toObject();
        EXPECT_TRUE(o["offline"].toBool());
        EXPECT_EQ(o["command"].toString(), "offline");
        EXPECT_EQ(o["result"].toString(), o["status"].toInt() == 0x06 ? "ok" : "ng");
        if (o["device"].toString() == Device(2)) {
            EXPECT_EQ(o["status"].toInt(), 0x45);
        }
        ++perUnit[o["device"].toString()];
    }
    EXPECT_GT(perUnit[Device(1)], 0);
    EXPECT_GT(perUnit[Device(2)], 0);
}

// A record of the journal as the tests compare them: (sequence, run, channel, result).
struct Kept {
    qint64 seq;
    qint64 run;
    int channel;
    QString result;
    bool operator==(const Kept&) const = default;
};

std::vector<Kept> KeptRecords(const QString& journal) {
    std::vector<Kept> kept;
    for (const QStringList& row :
         Query(journal, "SELECT seq, run_id, channel, result FROM results ORDER BY seq"))
        kept.push_back({row[0].toLongLong(), row[1].toLongLong(), row[2].toInt(), row[3]});
    return kept;
}

// vexlon-cli auto --json, again and again, until the journal holds at least killAt records;
// then kill -9 at once. What each finished run reported, channel by channel, and the records
// the journal held when the kill was decided.
struct LoopedRuns {
    std::vector<std::vector<std::pair<int, QString>>> reported;  // a run's (channel, result)
    std::vector<Kept> beforeKill;
    bool killed = false;
};

LoopedRuns RunUntilKilled(const QStringList& args, const QString& folder, const QString& journal,
                          std::size_t killAt) {
    LoopedRuns out;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        QProcess p;
        p.setWorkingDirectory(folder);
        p.start(VEXLON_CLI_PATH, QStringList(args) << "--json");
        if (!p.waitForStarted(10000)) return out;
        QByteArray output;
        for (;;) {
            const bool ended = p.waitForFinished(20);
            output += p.readAllStandardOutput();
            if (ended) break;
            // The journal is looked at once the first run has made it, never while it is made.
            if (out.reported.empty()) continue;
            std::vector<Kept> now = KeptRecords(journal);
            if (now.size() < killAt) continue;
            ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
            p.waitForFinished(5000);
            out.beforeKill = std::move(now);
            out.killed = true;
            return out;
        }
        // The JSON object is the output's last line.
        const QByteArray last = output.trimmed().split('\n').back();
        std::vector<std::pair<int, QString>> channels;
        for (const QJsonValue& v : QJsonDocument::fromJson(last).object()["channels"].toArray()) {
            const QJsonObject c = v.toObject();
            channels.emplace_back(c["channel"].toInt(), c["result"].toString());
        }
        std::sort(channels.begin(), channels.end());
        out.reported.push_back(std::move(channels));
    }
    return out;
}

// The units number their parts from the block of the last download; the host's counter is not
// a part's number. A later invocation knows what each unit holds from the journal, and a unit's
// own off-line runs carry the job downloaded into it, not the one the host has loaded since.
TEST_F(Records, RecordsTellTheBlockDownloadedToTheirUnit) {
    StartSim({"--units", "2", "--report-interval", "300"});
    ASSERT_FALSE(WriteImage().isEmpty());
    QStringList download = AutoArgs() << "--sn-start"
                                      << "0x100";
    download[0] = "download";
    ASSERT_EQ(Run(download).exitCode, 0);
    ASSERT_EQ(Run(AutoArgs() << "--sn-start"
                             << "0x200"
                             << "--sn-advance"
                             << "on")
                  .exitCode,
              0);
    std::vector<std::uint8_t> other(0x10000, 0x5A);
    const QString otherImage = File("other.hex");
    ASSERT_TRUE(
        SavInOffstBinaryToHexFileRT(otherImage.toStdString(), other.data(), 0, 0x20, 0xFFDF));
    const CliRun offline = Run({"offline", "--listen", "2", "--chip", kPart, "--file", otherImage,
                                "--serial-table", QString::fromStdString(sim->TablePath())});
    ASSERT_TRUE(offline.finished) << offline.err;

    const QJsonArray records = Exported();
    ASSERT_GT(records.size(), 4);
    const QString downloadedImage = records[0].toObject()["image_sha256"].toString();
    std::map<QString, int> commands;
    for (const QJsonValue& v : records) {
        const QJsonObject o = v.toObject();
        const QString command = o["command"].toString();
        SCOPED_TRACE(command.toStdString());
        ++commands[command];
        EXPECT_EQ(o["serial_start"].toInt(-1), 0x100);
        EXPECT_EQ(o["serial_increment"].toInt(-1), 1);
        EXPECT_TRUE(o["serial_big_endian"].toBool());
        EXPECT_FALSE(o["serial_downloaded"].toString().isEmpty());
        EXPECT_TRUE(o["serial_space"].toString().endsWith("|00FFFFFF|4|be"))
            << o["serial_space"].toString().toStdString();
        EXPECT_EQ(o["image_sha256"].toString(), downloadedImage);
        if (command == "auto") {
            EXPECT_EQ(o["host_counter"].toInt(-1), 0x200);
        }
        if (command == "download") {
            EXPECT_EQ(o["host_counter"].toInt(-1), 0x100);
        }
    }
    EXPECT_EQ(commands["download"], 2);
    EXPECT_EQ(commands["auto"], 2);
    EXPECT_GT(commands["offline"], 0);
}

TEST_F(Records, AKillInTheMiddleOfLoopedRunsKeepsEveryRecordAsReported) {
    StartSim({"--units", "8"});
    ASSERT_FALSE(WriteImage().isEmpty());
    // Killed in the middle of the third run, once its first records are in the journal.
    const LoopedRuns runs = RunUntilKilled(AutoArgs(), dir.path(), Journal(), 2 * 8 + 3);
    ASSERT_TRUE(runs.killed);
    ASSERT_GE(runs.reported.size(), 2u);
    const auto check = Query(Journal(), "PRAGMA integrity_check");
    ASSERT_EQ(check.size(), 1u);
    EXPECT_EQ(check[0].value(0), "ok");

    const std::vector<Kept> kept = KeptRecords(Journal());
    // What the journal held when the kill came is there, unchanged.
    ASSERT_GE(kept.size(), runs.beforeKill.size());
    EXPECT_TRUE(std::equal(runs.beforeKill.begin(), runs.beforeKill.end(), kept.begin()));
    // No gap: nothing in the middle went missing.
    for (std::size_t i = 0; i < kept.size(); ++i)
        ASSERT_EQ(kept[i].seq, static_cast<qint64>(i) + 1);
    // Each finished run's records are the channels and results it reported, in its own run.
    std::vector<std::vector<std::pair<int, QString>>> journalRuns;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i == 0 || kept[i].run != kept[i - 1].run) journalRuns.emplace_back();
        journalRuns.back().emplace_back(kept[i].channel, kept[i].result);
    }
    ASSERT_GE(journalRuns.size(), runs.reported.size());
    for (std::size_t r = 0; r < runs.reported.size(); ++r) {
        std::sort(journalRuns[r].begin(), journalRuns[r].end());
        EXPECT_EQ(journalRuns[r], runs.reported[r]) << "run " << r + 1;
        EXPECT_EQ(runs.reported[r].size(), 8u) << "run " << r + 1;
    }
    // The killed run: good parts on channels of their own, at most one a channel. On a busy
    // machine the count may be reached only once the next run has started, and that run may
    // be killed before it has recorded anything.
    ASSERT_LE(journalRuns.size(), runs.reported.size() + 1);
    if (journalRuns.size() == runs.reported.size()) journalRuns.emplace_back();
    std::set<int> channels;
    for (const auto& [channel, result] : journalRuns.back()) {
        EXPECT_EQ(result, "ok");
        EXPECT_TRUE(channels.insert(channel).second) << channel;
    }
    // The file opens again for writing after the kill.
    const CliRun again = Run(AutoArgs());
    EXPECT_EQ(again.exitCode, 0) << again.err << again.out;
    EXPECT_EQ(KeptRecords(Journal()).size(), kept.size() + 8);
}

TEST_F(Records, SerialNumbersContinueAfterAKillUnlessAStartIsGiven) {
    StartSim({"--units", "8"});
    ASSERT_FALSE(WriteImage().isEmpty());
    // The line's project, saved with its start value: it goes stale as the runs advance.
    ASSERT_EQ(Run({"--chip", kPart, "--file", File("image.hex"), "--sn-start", "0x1000",
                   "--sn-advance", "on", "--save-project", File("line.vxp")})
                  .exitCode,
              0);
    const QStringList args = {"auto", "--project", File("line.vxp"), "--serial-table",
                              QString::fromStdString(sim->TablePath())};
    const LoopedRuns runs = RunUntilKilled(args, dir.path(), Journal(), 8 + 3);
    ASSERT_TRUE(runs.killed);
    ASSERT_GE(runs.reported.size(), 1u);
    // Kept by serial space: the project's name, the part, where the number goes, its order.
    const auto last = Query(Journal(), "SELECT next, space FROM serial_spaces");
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].value(1), QString("line.vxp|%1|00FFFFFF|4|be").arg(kPart));
    const qint64 next = last[0].value(0).toLongLong();
    EXPECT_GE(next, 0x1000 + 8 * static_cast<qint64>(runs.reported.size()));
    const auto newestCounter = [&] {
        const auto used =
            Query(Journal(), "SELECT host_counter FROM results ORDER BY seq DESC LIMIT 1");
        return used.size() == 1 ? used[0].value(0).toLongLong() : -1;
    };
    // A restart with the project's stale start value continues from the journal.
    const CliRun r = Run(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Serial number continues from the production records"), std::string::npos)
        << r.out;
    EXPECT_EQ(newestCounter(), next);
    // A start value given on the command line wins, and the log says what the journal had.
    const CliRun given = Run(QStringList(args) << "--sn-start"
                                               << "0x1000");
    EXPECT_EQ(given.exitCode, 0) << given.err;
    EXPECT_NE(given.out.find("Serial number starts at 0x00001000 as given, though the production "
                             "records had the job at"),
              std::string::npos)
        << given.out;
    EXPECT_EQ(newestCounter(), 0x1000);
    // The journal's value never moves back.
    EXPECT_EQ(Query(Journal(), "SELECT next FROM serial_spaces")[0].value(0).toLongLong(),
              next + 8);
}

// A journal that cannot be used: a clear message, and the JSON tells the run unrecorded whatever
// its exit code; programming refused only when records are required, and then no unit is asked.
struct BadJournal {
    const char* name;
    std::function<QString(const QString& folder)> make;  // the --records-file to use
    const char* message;
};

void PrintTo(const BadJournal& c, std::ostream* os) {
    *os << c.name;
}

class BadJournals : public Records, public ::testing::WithParamInterface<BadJournal> {};

TEST_P(BadJournals, ToldAndRefusedOnlyWhenRequired) {
    StartSim({"--units", "2"});
    ASSERT_FALSE(WriteImage().isEmpty());
    const QString file = GetParam().make(dir.path());
    QFile original(file);
    QByteArray originalBytes;
    if (original.open(QIODevice::ReadOnly)) originalBytes = original.readAll();
    original.close();

    const CliRun lenient = Run(AutoArgs() << "--records-file" << file << "--json");
    EXPECT_EQ(lenient.exitCode, 0) << lenient.err;
    EXPECT_NE(lenient.err.find(GetParam().message), std::string::npos) << lenient.err;
    EXPECT_NE(lenient.err.find("not recorded"), std::string::npos) << lenient.err;
    EXPECT_TRUE(lenient.json["recordsNotKept"].toBool()) << lenient.out;

    const CliRun strict = Run(AutoArgs() << "--records-file" << file << "--records-required"
                                         << "--json");
    EXPECT_EQ(strict.exitCode, 5) << strict.err;
    EXPECT_EQ(strict.out.find("芯片查空"), std::string::npos) << strict.out;
    EXPECT_TRUE(strict.json["recordsNotKept"].toBool()) << strict.out;
    if (!originalBytes.isEmpty()) {
        QFile after(file);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), originalBytes) << "the file was changed";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadJournals,
    ::testing::Values(BadJournal{"NotADatabase",
                                 [](const QString& folder) {
                                     const QString path = folder + "/notes.sqlite3";
                                     QFile f(path);
                                     f.open(QIODevice::WriteOnly);
                                     f.write(QByteArray(8192, 'x'));
                                     return path;
                                 },
                                 "is not a records database"},
                      BadJournal{"FolderNotWritable",
                                 [](const QString& folder) {
                                     // Root writes into read-only folders; /proc takes no new
                                     // files.
                                     if (::geteuid() == 0)
                                         return QString("/proc/production.sqlite3");
                                     QDir(folder).mkdir("locked");
                                     QFile::setPermissions(folder + "/locked",
                                                           QFile::ReadOwner | QFile::ExeOwner);
                                     return folder + "/locked/production.sqlite3";
                                 },
                                 "production.sqlite3"},
                      BadJournal{"DamagedTable",
                                 [](const QString& folder) {
                                     // Found by the test row written and undone at the open:
                                     // reading the schema alone passes over the table.
                                     const QString path = folder + "/damaged.sqlite3";
                                     {
                                         records::JournalStore store;
                                         QString error;
                                         store.Open(path, &error);
                                     }
                                     const auto root = Query(path,
                                                             "SELECT rootpage, (SELECT "
                                                             "page_size FROM pragma_page_size) "
                                                             "FROM sqlite_master WHERE name = "
                                                             "'results'");
                                     if (root.size() != 1) return path;
                                     const int page = root[0].value(0).toInt();
                                     const int size = root[0].value(1).toInt();
                                     QFile f(path);
                                     f.open(QIODevice::ReadWrite);
                                     f.seek(qint64{page - 1} * size);
                                     f.write(QByteArray(size, '\xA5'));
                                     return path;
                                 },
                                 "malformed"},
                      BadJournal{
                          "NewerSchema",
                          [](const QString& folder) {
                              const QString path = folder + "/newer.sqlite3";
                              {
                                  QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "newer");
                                  db.setDatabaseName(path);
                                  db.open();
                                  QSqlQuery q(db);
                                  q.exec("CREATE TABLE schema_version (version INTEGER NOT NULL)");
                                  q.exec("INSERT INTO schema_version VALUES (99)");
                                  db.close();
                              }
                              QSqlDatabase::removeDatabase("newer");
                              return path;
                          },
                          "newer version"}));

TEST_F(Records, FullDiskIsToldAndFailsARunThatRequiresRecords) {
    StartSim({"--units", "2"});
    ASSERT_FALSE(WriteImage().isEmpty());
    ASSERT_EQ(Run(AutoArgs()).exitCode, 0);  // the journal exists
    const auto before = Query(Journal(), "SELECT count(*) FROM results")[0].value(0).toInt();
    // No file may grow beyond 4 KB: the journal opens, but no commit can be written.
    const QString line = "ulimit -f 4; exec \"$0\" \"$@\"";
    QProcess p;
    p.setWorkingDirectory(dir.path());
    p.start("/bin/sh", QStringList{"-c", line, VEXLON_CLI_PATH} + AutoArgs() +
                           QStringList{"--records-required"});
    ASSERT_TRUE(p.waitForFinished(60000));
    const std::string err = p.readAllStandardError().toStdString();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << err;
    EXPECT_EQ(p.exitCode(), 5) << err;
    EXPECT_NE(err.find("records"), std::string::npos) << err;
    const auto check = Query(Journal(), "PRAGMA integrity_check");
    ASSERT_EQ(check.size(), 1u);
    EXPECT_EQ(check[0].value(0), "ok");
    EXPECT_EQ(Query(Journal(), "SELECT count(*) FROM results")[0].value(0).toInt(), before);
}

}  // namespace
}  // namespace vexlon::test
