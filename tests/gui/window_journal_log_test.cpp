// The journal's write-ahead log under the window: while the production page is shown and reads
// the journal again and again (its newest results, the job's history, the serial lookup of the
// window's records), and records are written commit after commit by the real journal writer,
// with and without a central database the forwarder ships to, nothing in the window keeps a
// checkpoint from starting the log over, so it stays near SQLite's checkpoint threshold.
#include <gtest/gtest.h>
#include <QFileInfo>
#include <algorithm>

#include "app/records_settings.h"
#include "gui/production_page.h"
#include "gui/window_records.h"
#include "host/channel_events.h"
#include "pg_server.h"
#include "real_window.h"
#include "records/journal_sink.h"
#include "wait_for.h"

namespace vexlon {
namespace {

qint64 FileSize(const QString& path) {
    const QFileInfo info(path);
    return info.exists() ? info.size() : 0;
}

// A good part of one job, as the records make it.
Record Part(const RecordRun& run, std::uint32_t serial, int channel) {
    Record r;
    r.station = "line-1";
    r.endedMs = 1'800'000'000'000 + serial;
    r.startedMs = r.endedMs - 4000;
    r.command = "auto";
    r.channel = channel;
    r.port = "COM1";
    r.unitModel = "Vexlon200RNQ V3.2";
    r.job.partName = "LKS32MC088R8Tx";
    r.job.imageSha256 = std::string(64, 'a');
    r.job.settingsDigest = std::string(64, 'b');
    r.run = run;
    r.serialOn = true;
    r.serialStart = serial;
    r.serialIncrement = 1;
    return r;
}

class WindowJournalLog : public test::RealWindow, public ::testing::WithParamInterface<bool> {};

TEST_P(WindowJournalLog, StaysBoundedWhileThePageReadsAndRecordsComeIn) {
    const bool central = GetParam();
    std::unique_ptr<test::PgServer> pg;
    if (central) {
        pg = std::make_unique<test::PgServer>();
        ASSERT_TRUE(pg->Problem().isEmpty()) << pg->Problem().toStdString();
        ASSERT_TRUE(WriteRecordsSettings(dir / kRecordsConfigFileName,
                                         {pg->Url().toStdString(), false, ""}, nullptr));
    }
    Show(1);
    ASSERT_TRUE(window->Records().Recording());
    ASSERT_EQ(window->Records().Shipping(), central);
    f.h().form.ViewPageCtrl = Page::Production;
    window->SyncAll();
    gui::ProductionPage& page = window->Production();
    const QString wal = window->Records().JournalPath() + "-wal";
    const records::JournalSink* journal = nullptr;
    RecordKeeper& k = f.h().records;
    // The run the page's history follows: the job of the records below.
    k.run = {1, 1'800'000'000'000, "auto"};
    k.job = Part(k.run, 0, 1).job;
    page.ShowHistory(true);

    // Each commit adds tens of KB to the log: a log that never starts over passes the bound
    // several times.
    constexpr int kCommits = 600;
    constexpr qint64 kBound = 16 * 1024 * 1024;
    qint64 largest = 0;
    std::uint32_t serial = 0x1000;
    std::size_t written = 0;
    for (int i = 0; i < kCommits; ++i) {
        for (int c = 1; c <= 4; ++c) {
            // As the records hand a record on: to the journal, then to the window's page.
            const Record r = Part(k.run, serial++, c);
            k.sink->Put(r);
            ChannelEvent kept{EventKind::RecordKept, c};
            kept.record = &r;
            f.h().events.PassOn(ChannelEvents::kRecords, kept);
        }
        written += 4;
        journal = dynamic_cast<const records::JournalSink*>(k.sink);
        ASSERT_NE(journal, nullptr);
        ASSERT_TRUE(test::WaitFor([&] { return journal->Written() == written; }, 10000))
            << "commit " << i;
        // The page's reads: its redraw, the newest results and the job's history anew, and
        // the window's own after a handler.
        page.Flush();
        if (i % 10 == 0) page.Open();
        window->Run([](Host&) {});
        largest = std::max(largest, FileSize(wal));
    }
    EXPECT_EQ(journal->NotKept(), 0u);
    EXPECT_EQ(page.Shown().Total().parts, static_cast<std::int64_t>(written));
    EXPECT_LT(largest, kBound) << "the log grew to " << largest << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Shipping, WindowJournalLog, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& shipping) {
                             return shipping.param ? "ToACentralDatabase" : "JournalOnly";
                         });

}  // namespace
}  // namespace vexlon
