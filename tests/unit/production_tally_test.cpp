// The production page's numbers: which records are parts, the counts and yield per attempt per
// channel, the newest failure kept whatever order the records come in, and the window's
// records settings file.
#include <gtest/gtest.h>

#include "app/records_settings.h"
#include "core/text_file.h"
#include "recording/production_tally.h"
#include "temp_dir.h"

namespace vexlon {
namespace {

Record Made(const char* command, int channel, RecordResult result, std::int64_t endedMs,
            const char* message = "") {
    Record r;
    r.command = command;
    r.channel = channel;
    r.result = result;
    r.endedMs = endedMs;
    r.message = message;
    return r;
}

TEST(ProductionTally, CountsPartsPerChannelAndKeepsTheNewestFailure) {
    ProductionTally t;
    const Record records[] = {
        Made("download", 1, RecordResult::Good, 10),        // not a part
        Made("auto", 1, RecordResult::Good, 20),            //
        Made("auto", 1, RecordResult::Failed, 40, "late"),  //
        Made("auto", 1, RecordResult::TimedOut, 30, "early"),
        Made("program", 2, RecordResult::Good, 50),  //
        Made("offline", 2, RecordResult::Failed, 60, "pulled"),
        Made("auto", 2, RecordResult::Interrupted, 65, "stopped"),  // never a part
        Made("read-id", 2, RecordResult::Failed, 70, "no part"),    // not a part
        Made("auto", 9, RecordResult::Failed, 80, "no such channel"),
        Made("auto", 0, RecordResult::Good, 90),
    };
    for (const Record& r : records)
        t.Add(r);

    EXPECT_EQ(t.Of(1).parts, 3);
    EXPECT_EQ(t.Of(1).good, 1);
    EXPECT_EQ(t.Of(1).Failed(), 2);
    EXPECT_NEAR(t.Of(1).YieldPerAttempt(), 100.0 / 3, 1e-9);
    EXPECT_EQ(t.Of(1).lastFailure, "late");  // the newest, though it came before "early"
    EXPECT_EQ(t.Of(1).lastFailureMs, 40);
    EXPECT_EQ(t.Of(2).parts, 2);
    EXPECT_EQ(t.Of(2).lastFailure, "pulled");
    EXPECT_EQ(t.Of(3).parts, 0);
    EXPECT_EQ(t.Of(3).YieldPerAttempt(), 0.0);
    EXPECT_TRUE(t.Of(3).lastFailure.empty());

    const ChannelTally total = t.Total();
    EXPECT_EQ(total.parts, 5);
    EXPECT_EQ(total.good, 2);
    EXPECT_EQ(total.lastFailure, "pulled");

    // An aggregate adds to what records gave, and a failure older than the kept one is not
    // taken.
    t.AddCount(1, true, 7);
    t.NoteFailure(1, "older", 35);
    EXPECT_EQ(t.Of(1).parts, 10);
    EXPECT_EQ(t.Of(1).good, 8);
    EXPECT_EQ(t.Of(1).lastFailure, "late");
    t.Clear();
    EXPECT_EQ(t.Total().parts, 0);
}

TEST(RecordsSettingsFile, RoundTripsAndMissingFileGivesTheDefaults) {
    test::TempDir dir;
    const std::string path = RecordsConfigPath(dir.Path());
    RecordsSettings s{"stale", true, ""};
    ASSERT_TRUE(ReadRecordsSettings(path, s, nullptr));
    EXPECT_EQ(s, RecordsSettings{});

    const RecordsSettings kept{"postgresql://db.plant:5433/production?user=line3", true, ""};
    ASSERT_TRUE(WriteRecordsSettings(path, kept, nullptr));
    ASSERT_TRUE(ReadRecordsSettings(path, s, nullptr));
    EXPECT_EQ(s, kept);

    // Comments and keys of a later version are passed over.
    ASSERT_TRUE(WriteTextLines(path, {"# station 3", "colour=blue", "required=yes", "url="},
                               TextWriteMode::Replace));
    ASSERT_TRUE(ReadRecordsSettings(path, s, nullptr));
    EXPECT_EQ(s, (RecordsSettings{"", true, ""}));

    // A file that is not what was saved is refused, naming the line, and the settings stay the
    // defaults: guessing could turn off records the operator requires.
    const struct {
        std::vector<std::string> lines;
        const char* why;
    } refused[] = {
        {{"url=", "required=maybe"}, ", line 2: \"required\" is neither yes nor no"},
        {{"<html>", "required=yes"}, ", line 1: it is not a setting"},
    };
    for (const auto& c : refused) {
        ASSERT_TRUE(WriteTextLines(path, c.lines, TextWriteMode::Replace));
        std::string error;
        s = {"stale", true, ""};
        EXPECT_FALSE(ReadRecordsSettings(path, s, &error));
        EXPECT_EQ(error, path + c.why);
        EXPECT_EQ(s, RecordsSettings{});
    }
}

}  // namespace
}  // namespace vexlon
