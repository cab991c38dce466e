// The pace of the parts: parts per hour over a range and its last 15 minutes, and per socket
// the mean operation and cycle times, on a small journal of timed records where a wrong
// grouping, a long break counted as a cycle, a record that is no part, or a range edge taken
// the wrong way each changes a figure; then the same through vexlon-cli yield, as text and JSON.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <optional>
#include <vector>

#include "cli_process.h"
#include "records/journal_schema.h"
#include "records/journal_store.h"
#include "records/record_export.h"
#include "records/record_query.h"

namespace vexlon::records {
namespace {

constexpr qint64 kSecond = 1000;
constexpr qint64 kMinute = 60 * kSecond;
constexpr qint64 kStart = 20000LL * 24 * 3600 * 1000;  // a midnight, UTC: the range's start
constexpr qint64 kEnd = kStart + 60 * kMinute;         // its end, not included

struct Timed {
    const char* station;
    int channel;
    qint64 endedAt;  // after kStart
    qint64 took;     // from start to end
    const char* command;
    RecordResult result;
};

// Every span of line-1's channel 1 differs, so a cycle dropped or added shows; line-2's
// channel 1 runs between them, so grouping by channel alone mixes them up.
const Timed kRecords[] = {
    {"line-1", 1, -1 * kMinute, 30 * kSecond, "auto", RecordResult::Good},  // before the range
    {"line-1", 1, 1 * kMinute, 30 * kSecond, "auto", RecordResult::Good},
    {"line-1", 1, 2 * kMinute, 30 * kSecond, "auto", RecordResult::Failed},
    {"line-1", 1, 3 * kMinute, 5 * kSecond, "auto", RecordResult::Interrupted},  // no part
    {"line-1", 1, 3 * kMinute + 30 * kSecond, 9 * kSecond, "download", RecordResult::Good},
    {"line-1", 1, 4 * kMinute, 60 * kSecond, "program", RecordResult::Good},
    {"line-1", 1, 20 * kMinute, 30 * kSecond, "auto", RecordResult::Good},  // after a break
    {"line-1", 1, 21 * kMinute, 30 * kSecond, "auto", RecordResult::Good},
    {"line-1", 2, 30 * kMinute, 20 * kSecond, "auto", RecordResult::Good},
    {"line-1", 2, 40 * kMinute, 0, "offline", RecordResult::Good},  // ten minutes: a cycle
    {"line-1", 2, 50 * kMinute + 1, 40 * kSecond, "auto", RecordResult::Failed},
    {"line-2", 1, 2 * kMinute + 30 * kSecond, 10 * kSecond, "auto", RecordResult::Good},
    {"line-2", 1, 3 * kMinute + 30 * kSecond, 20 * kSecond, "auto", RecordResult::Good},
    {"line-2", 1, 60 * kMinute - 1, 30 * kSecond, "auto", RecordResult::Good},
    {"line-2", 1, 60 * kMinute, 30 * kSecond, "auto", RecordResult::Good},  // at the end
};

void WriteJournal(const QString& path) {
    JournalStore store;
    QString error;
    ASSERT_TRUE(store.Open(path, &error)) << error.toStdString();
    std::vector<JournalEntry> entries;
    int n = 0;
    for (const Timed& t : kRecords) {
        Record r;
        r.station = t.station;
        r.channel = t.channel;
        r.endedMs = kStart + t.endedAt;
        r.startedMs = r.endedMs - t.took;
        r.command = t.command;
        r.result = t.result;
        r.port = "/dev/ttyUSB" + std::to_string(t.channel - 1);
        r.job.partName = "part-a";
        r.job.imageSha256 = std::string(64, 'a');
        r.run.number = static_cast<std::uint64_t>(++n);
        r.run.startedMs = r.startedMs;
        r.run.command = t.command;
        entries.push_back({false, false, r, 0, 0});
    }
    ASSERT_TRUE(store.Write(entries, &error)) << error.toStdString();
}

struct SocketCase {
    SocketKey socket;
    qint64 parts;
    std::optional<double> operation, cycle;  // seconds
};

// line-1/1: parts at 1, 2, 4, 20, 21 min; spans 1, 2, (16: a break), 1 min; operations
// 30 + 30 + 60 + 30 + 30 s. line-1/2: spans 10 min and (10 min + 1 ms: a break). line-2/1:
// spans 1 min and (56 min).
const SocketCase kHourSockets[] = {
    {{"line-1", 1}, 5, 36.0, 80.0},
    {{"line-1", 2}, 3, 20.0, 600.0},
    {{"line-2", 1}, 3, 20.0, 60.0},
};

class YieldPace : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    QString path = dir.filePath(kJournalFileName);
    QSqlDatabase db;
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(WriteJournal(path));
        QString error;
        ASSERT_TRUE(OpenJournalForReading(db, path, "pace", &error)) << error.toStdString();
    }
    void TearDown() override {
        db = {};
        QSqlDatabase::removeDatabase("pace");
    }
    PaceReport Pace(const RecordFilter& filter, qint64 nowMs) {
        PaceReport pace;
        QString error;
        EXPECT_TRUE(ComputePace(db, filter, nowMs, pace, &error)) << error.toStdString();
        return pace;
    }
};

TEST_F(YieldPace, PerSocketOverAnHour) {
    RecordFilter hour;
    hour.sinceMs = kStart;
    hour.untilMs = kEnd;
    const PaceReport pace = Pace(hour, kEnd + 99 * kMinute);  // "now" is the end given
    EXPECT_EQ(pace.fromMs, kStart);
    EXPECT_EQ(pace.toMs, kEnd);
    EXPECT_EQ(pace.parts, 11);
    EXPECT_DOUBLE_EQ(pace.PartsPerHour(), 11.0);
    // Ended in the last 15 minutes: line-1/2 at 50 min + 1 ms and line-2/1 a ms before the end.
    EXPECT_EQ(pace.recentParts, 2);
    EXPECT_DOUBLE_EQ(pace.RecentPartsPerHour(), 8.0);
    ASSERT_EQ(pace.sockets.size(), std::size(kHourSockets));
    for (const SocketCase& c : kHourSockets) {
        SCOPED_TRACE(c.socket.station.toStdString() + "/" + std::to_string(c.socket.channel));
        ASSERT_TRUE(pace.sockets.count(c.socket));
        const SocketPace& s = pace.sockets.at(c.socket);
        EXPECT_EQ(s.parts, c.parts);
        EXPECT_EQ(s.MeanOperationSeconds(), c.operation);
        EXPECT_EQ(s.MeanCycleSeconds(), c.cycle);
    }
}

TEST_F(YieldPace, RangesAndFilters) {
    struct {
        const char* name;
        std::optional<qint64> since, until;
        QString station;
        qint64 now;
        qint64 parts, recent;
        double perHour;
    } cases[] = {
        // Eight hours back from now: the part before kStart is in, the one at kEnd too.
        {"default range", {}, {}, {}, kEnd + 1, 13, 3, 13.0 / 8},
        {"default range before until", {}, kEnd, {}, kEnd + 8 * 3600 * 1000, 12, 2, 12.0 / 8},
        {"one station", kStart, kEnd, "line-2", 0, 3, 1, 3.0},
        {"half an hour", kStart + 15 * kMinute, kStart + 45 * kMinute, {}, 0, 4, 2, 8.0},
        {"nothing in it", kEnd + 1, kEnd + kMinute, {}, 0, 0, 0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordFilter f;
        f.sinceMs = c.since;
        f.untilMs = c.until;
        f.station = c.station;
        const PaceReport pace = Pace(f, c.now);
        EXPECT_EQ(pace.parts, c.parts);
        EXPECT_EQ(pace.recentParts, c.recent);
        EXPECT_NEAR(pace.PartsPerHour(), c.perHour, 1e-9);
    }
    RecordFilter backwards;
    backwards.sinceMs = kEnd;
    backwards.untilMs = kStart;
    PaceReport pace;
    QString error;
    EXPECT_FALSE(ComputePace(db, backwards, kEnd, pace, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(YieldPace, TheYieldCommandTellsIt) {
    db = {};
    QSqlDatabase::removeDatabase("pace");
    const QStringList range = {"yield",         "--records-file", path,         "--since",
                               UtcText(kStart), "--until",        UtcText(kEnd)};
    const test::CliRun text = test::RunCli(range, dir.path());
    ASSERT_EQ(text.exitCode, 0) << text.err;
    for (const char* line :
         {"pace from 2024-10-04T00:00:00.000Z to 2024-10-04T01:00:00.000Z (1.00 h)\n",
          "  parts per hour 11.0  (11 parts)\n",
          "  parts per hour in the last 15 minutes 8.0  (2 parts times 4)\n",
          "  station line-1  channel 1  parts 5  mean operation 36.00 s  mean cycle 80.00 s\n",
          "  station line-2  channel 1  parts 3  mean operation 20.00 s  mean cycle 60.00 s\n"})
        EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << text.out;

    const test::CliRun json = test::RunCli(range + QStringList{"--format", "json"}, dir.path());
    ASSERT_EQ(json.exitCode, 0) << json.err;
    QJsonParseError parse{};
    const QJsonObject all =
        QJsonDocument::fromJson(QByteArray::fromStdString(json.out), &parse).object();
    ASSERT_EQ(parse.error, QJsonParseError::NoError) << json.out;
    EXPECT_EQ(all["total"].toObject()["parts"].toInt(), 11);
    const QJsonObject pace = all["pace"].toObject();
    EXPECT_EQ(pace["from"].toString(), UtcText(kStart));
    EXPECT_EQ(pace["to"].toString(), UtcText(kEnd));
    EXPECT_EQ(pace["partsPerHour"].toDouble(), 11.0);
    EXPECT_EQ(pace["partsPerHourLast15Minutes"].toDouble(), 8.0);
    const QJsonArray sockets = pace["sockets"].toArray();
    ASSERT_EQ(sockets.size(), 3);
    const QJsonObject second = sockets[1].toObject();
    EXPECT_EQ(second["station"].toString(), "line-1");
    EXPECT_EQ(second["channel"].toInt(), 2);
    EXPECT_EQ(second["meanOperationSeconds"].toDouble(), 20.0);
    EXPECT_EQ(second["meanCycleSeconds"].toDouble(), 600.0);

    // A socket with a single part has an operation time but no cycle.
    const test::CliRun one =
        test::RunCli({"yield", "--records-file", path, "--since", UtcText(kEnd), "--until",
                      UtcText(kEnd + 1), "--format=json"},
                     dir.path());
    ASSERT_EQ(one.exitCode, 0) << one.err;
    const QJsonObject lone = QJsonDocument::fromJson(QByteArray::fromStdString(one.out))
                                 .object()["pace"]
                                 .toObject()["sockets"]
                                 .toArray()[0]
                                 .toObject();
    EXPECT_EQ(lone["meanOperationSeconds"].toDouble(), 30.0);
    EXPECT_TRUE(lone["meanCycleSeconds"].isNull()) << one.out;
}

}  // namespace
}  // namespace vexlon::records
