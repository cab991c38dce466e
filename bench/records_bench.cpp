// The journal at production size: writes a million records of eight units over thirty days
// into a fresh journal, then tells the bytes per record and how long the yield of all of them
// and the records of the last hour take through the shared queries.
//
// Usage: records_bench [JOURNAL [RECORDS]]   (default: a temporary file, 1000000 records)
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "records/journal_store.h"
#include "records/record_export.h"
#include "records/record_query.h"

namespace {

double Seconds(const QElapsedTimer& t) {
    return static_cast<double>(t.nsecsElapsed()) / 1e9;
}

// CPU time of the process: on a loaded machine the wall time tells the load as much as the work.
double CpuSeconds() {
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

using vexlon::Record;
using vexlon::RecordResult;
using namespace vexlon::records;

constexpr int kBatch = 10000;

Record Sample(std::int64_t endedMs, int i) {
    Record r;
    r.station = "line-3";
    r.startedMs = endedMs - 4200;
    r.endedMs = endedMs;
    r.command = "auto";
    r.channel = i % 8 + 1;
    r.port = "/dev/ttyUSB" + std::to_string(i % 8);
    r.device = "\\Device\\VCP" + std::to_string(i % 8);
    r.unitModel = "Vexlon200RNQ V3.2";
    r.job.partName = "LKS32MC088R8Tx";
    r.job.projectFile = "line3.vxp";
    r.job.imageSha256 = std::string(64, 'a');
    r.job.settingsDigest = std::string(64, 'b');
    r.run.number = static_cast<std::uint64_t>(i / 8 + 1);
    r.run.startedMs = endedMs - 4300;
    r.run.command = "auto";
    r.serialOn = true;
    r.serialStart = static_cast<std::uint32_t>(0x1000 + i);
    r.serialIncrement = 1;
    const bool bad = i % 23 == 0;
    r.result = bad ? RecordResult::Failed : RecordResult::Good;
    r.status = bad ? 0x31 : -1;
    r.message = bad ? "数据校验错误！" : "";
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = argc > 1 ? QString(argv[1]) : dir.filePath(kJournalFileName);
    const int count = argc > 2 ? std::atoi(argv[2]) : 1000000;
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    const std::int64_t span = 30LL * 24 * 3600 * 1000;
    const bool made = !QFileInfo::exists(path);
    {
        JournalStore store;
        QString error;
        if (!store.Open(path, &error)) {
            std::fprintf(stderr, "%s\n", error.toUtf8().constData());
            return 1;
        }
        QElapsedTimer t;
        t.start();
        std::vector<JournalEntry> batch(kBatch);
        // An existing journal is measured as it is (brought to the current schema).
        for (int done = 0; made && done < count; done += kBatch) {
            const int n = std::min(kBatch, count - done);
            batch.resize(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i)
                batch[static_cast<std::size_t>(i)].record =
                    Sample(now - span + span * (done + i) / count, done + i);
            if (!store.Write(batch, &error)) {
                std::fprintf(stderr, "%s\n", error.toUtf8().constData());
                return 1;
            }
        }
        if (made)
            std::printf("wrote %d records in %.1f s (%.0f records/s in batches of %d)\n", count,
                        Seconds(t), count / Seconds(t), kBatch);
    }
    QString error;
    const auto size = QFileInfo(path).size() + QFileInfo(path + "-wal").size();
    std::printf("journal: %lld bytes, %.1f bytes a record\n", static_cast<long long>(size),
                double(size) / count);

    QSqlDatabase db;
    if (!OpenJournalForReading(db, path, "bench", &error)) {
        std::fprintf(stderr, "%s\n", error.toUtf8().constData());
        return 1;
    }
    QElapsedTimer t;
    t.start();
    double cpu = CpuSeconds();
    YieldReport report;
    ComputeYield(db, {}, report, &error);
    std::printf("yield over %lld records: %.3f s (CPU %.3f s)\n",
                static_cast<long long>(report.total.parts), Seconds(t), CpuSeconds() - cpu);
    std::FILE* sink = std::fopen("/dev/null", "w");
    RecordFilter lastHour;
    lastHour.sinceMs = now - 3600 * 1000;
    t.restart();
    cpu = CpuSeconds();
    long long n = 0;
    RecordWriter writer(sink, ExportFormat::Csv);
    writer.Begin();
    ForEachRecord(
        db, lastHour,
        [&](const StoredRecord& r) {
            writer.Write(r);
            ++n;
        },
        &error);
    writer.End();
    std::printf("records of the last hour (%lld) as CSV: %.3f s (CPU %.3f s)\n", n, Seconds(t),
                CpuSeconds() - cpu);
    std::fclose(sink);
    db.close();
    return 0;
}
