// What the production page reads from a journal: one job's counts per channel with each
// channel's newest failure (other jobs, interruptions and records that are no parts left out),
// and the newest records oldest first.
#include <gtest/gtest.h>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include "records/job_history.h"
#include "records/journal_store.h"

namespace vexlon {
namespace {

using namespace records;

// Builds a record whose run number is its end time, so each record gets its own run. Part, station
// and settings digest are the same in all records, so only the image tells the jobs apart.
Record Made(const std::string& image, const char* command, int channel, RecordResult result,
            std::int64_t endedMs, const char* message = "") {
    Record r;
    r.station = "line-3";
    r.startedMs = endedMs - 100;
    r.endedMs = endedMs;
    r.command = command;
    r.channel = channel;
    r.job.partName = "LKS32MC088R8Tx";
    r.job.imageSha256 = image;
    r.job.settingsDigest = "s";
    r.run.number = static_cast<std::uint64_t>(endedMs);
    r.run.startedMs = endedMs - 200;
    r.run.command = command;
    r.result = result;
    r.message = message;
    return r;
}

TEST(JobHistory, CountsOneJobsPartsPerChannelWithTheNewestFailure) {
    QTemporaryDir dir;
    const QString path = dir.filePath(kJournalFileName);
    const std::string a(64, 'a'), b(64, 'b');
    {
        // The store is closed at the end of this block, so its writes are finished before the
        // journal is opened for reading.
        JournalStore store;
        QString error;
        ASSERT_TRUE(store.Open(path, &error)) << error.toStdString();
        std::vector<JournalEntry> entries;
        // Channel 1's failures are written out of time order (400 before 300 and 250), so the
        // newest failure has to be picked by end time, not by the order of writing.
        for (const Record& r : {
                 Made(a, "download", 1, RecordResult::Good, 100),
                 Made(a, "auto", 1, RecordResult::Good, 200),
                 Made(a, "auto", 1, RecordResult::Failed, 400, "newest"),
                 Made(a, "auto", 1, RecordResult::TimedOut, 300, "older"),
                 Made(a, "auto", 1, RecordResult::TimedOut, 250, "oldest"),
                 Made(a, "auto", 1, RecordResult::Interrupted, 450, "interrupted"),
                 Made(a, "blank-check", 1, RecordResult::Failed, 460, "not blank"),
                 Made(a, "offline", 2, RecordResult::Good, 500),
                 Made(a, "read-id", 2, RecordResult::Failed, 600, "not a part"),
                 Made(b, "auto", 1, RecordResult::Failed, 700, "other job"),
                 Made(b, "auto", 3, RecordResult::Good, 800),
             }) {
            JournalEntry e;
            e.record = r;
            entries.push_back(e);
        }
        ASSERT_TRUE(store.Write(entries, &error)) << error.toStdString();
    }
    QSqlDatabase db;
    QString error;
    ASSERT_TRUE(OpenJournalForReading(db, path, "history", &error)) << error.toStdString();
    {
        // Only the job fields of this record are used; its end time of 0 plays no part.
        const auto job = FindJob(db, Made(a, "auto", 1, RecordResult::Good, 0).job, &error);
        ASSERT_TRUE(job.has_value());
        ProductionTally t;
        ASSERT_TRUE(ReadJobTally(db, *job, t, &error)) << error.toStdString();
        // Job a has seven records on channel 1 but counts only 4 parts and 1 good. The blank check
        // failed later, at 460, yet the newest failure stays the one at 400.
        EXPECT_EQ(t.Of(1).parts, 4);
        EXPECT_EQ(t.Of(1).good, 1);
        EXPECT_EQ(t.Of(1).lastFailure, "newest");
        EXPECT_EQ(t.Of(1).lastFailureMs, 400);
        // Channel 2 counts the offline good part, while the read-id failure at 600 gives no
        // failure.
        EXPECT_EQ(t.Of(2).parts, 1);
        EXPECT_EQ(t.Of(2).good, 1);
        EXPECT_TRUE(t.Of(2).lastFailure.empty());
        // Channel 3 has only a record of job b.
        EXPECT_EQ(t.Of(3).parts, 0);
        RecordJob unknown = Made(a, "auto", 1, RecordResult::Good, 0).job;
        // A job that differs only in its settings digest is not found.
        unknown.settingsDigest = "other";
        EXPECT_FALSE(FindJob(db, unknown, &error).has_value());

        std::vector<qint64> ends;
        ASSERT_TRUE(ForNewestRecords(
            db, 3, [&](const StoredRecord& r) { ends.push_back(r.endedMs); }, &error));
        // The three newest records of the whole journal, whatever their job or command, come
        // oldest first.
        EXPECT_EQ(ends, (std::vector<qint64>{600, 700, 800}));
    }
    // The handle is released before removeDatabase so the connection is no longer in use when it
    // is removed.
    db = {};
    QSqlDatabase::removeDatabase("history");
}

}  // namespace
}  // namespace vexlon
