// The forwarder's rate: ships every record of a journal to a central database and tells the
// records per second. The journal is made with records_bench; the server is the caller's.
//
// Usage: records_forward_bench JOURNAL postgresql://...
#include <QCoreApplication>
#include <QElapsedTimer>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "records/forwarder.h"
#include "records/records_url.h"

int main(int argc, char** argv) {
    using namespace vexlon::records;
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: records_forward_bench JOURNAL URL\n");
        return 2;
    }
    RecordsUrl url;
    QString error;
    if (!ParseRecordsUrl(argv[2], url, &error)) {
        std::fprintf(stderr, "%s\n", error.toUtf8().constData());
        return 2;
    }
    QString why;
    const qint64 before = ForwardBacklog(argv[1], &why);
    QElapsedTimer t;
    t.start();
    const std::clock_t cpu = std::clock();
    Forwarder forwarder(argv[1], url);
    forwarder.Start();
    // Stopping with a long grace ships everything there is, then returns.
    forwarder.Stop(std::chrono::minutes(10));
    const double seconds = static_cast<double>(t.nsecsElapsed()) / 1e9;
    // The forwarder's own CPU time (reading the journal, making the statements); the server's
    // is the caller's to measure.
    const double cpuSeconds = static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC;
    const qint64 shipped = forwarder.Shipped();
    std::printf("shipped %lld of %lld records in %.2f s: %.0f records/s (forwarder CPU %.2f s)\n",
                static_cast<long long>(shipped), static_cast<long long>(before), seconds,
                static_cast<double>(shipped) / seconds, cpuSeconds);
    if (!forwarder.LastError().isEmpty())
        std::printf("last error: %s\n", forwarder.LastError().toUtf8().constData());
    return shipped == before ? 0 : 1;
}
