// The queries over production records, shared by every tool that shows them, so they always
// agree: the records that match a filter, in journal order, the yield per channel and per unit,
// and the pace of the parts per socket. They read the tables of the journal schema, on a journal
// file or a central database.
#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace vexlon::records {

struct RecordFilter {
    std::optional<qint64> sinceMs;  // ended at or after, UTC ms
    std::optional<qint64> untilMs;  // ended before
    QString station;
    std::optional<qint64> job;
    QString result;  // "ok", "ng" (anything but ok), or empty for all
};

struct StoredRecord {
    qint64 seq = 0;
    QString station;
    qint64 run = 0;
    qint64 job = 0;
    QString project;
    qint64 startedMs = 0;
    qint64 endedMs = 0;
    QString command;
    int channel = 0;
    QString port;
    QString device;
    QString unitModel;  // the whole identification text the unit reported
    // The serial-number block last downloaded to the unit, when downloadedMs is not 0.
    bool serialOn = false;
    qint64 serialStart = 0;
    int serialIncrement = 0;
    bool serialBigEndian = false;
    qint64 downloadedMs = 0;
    QString serialSpace;  // of the downloaded block; empty when not known
    // The host's own counter at the operation's start; -1 when it was not running.
    qint64 hostCounter = -1;
    QString socket;  // the port, in a journal from before sockets
    QString result;
    int status = -1;
    QString message;
    bool offline = false;
    bool held = false;  // the failure held its channel, or the operator released one
    QString part;
    QString imageSha256;
    QString dataSha256;
    QString settingsDigest;
    int crc = 0;
    int acc = 0;
    QString hostVersion;  // of the program that made the record; empty before it was kept
};

// Calls each(record) for every match, in sequence order, one row at a time.
bool ForEachRecord(QSqlDatabase& db, const RecordFilter& filter,
                   const std::function<void(const StoredRecord&)>& each, QString* error);
// Calls each(record) for the newest records, at most limit, oldest of them first.
bool ForNewestRecords(QSqlDatabase& db, int limit,
                      const std::function<void(const StoredRecord&)>& each, QString* error);
// Prepares sql, binds values in order and runs it forward-only; false with the driver's text.
bool RunQuery(QSqlQuery& q, const QString& sql, const QVariantList& values, QString* error);

struct YieldLine {
    qint64 parts = 0;
    qint64 good = 0;
    std::map<QString, qint64> failures;  // by message
    qint64 Failed() const { return parts - good; }
    // Good over attempts, in percent: the host cannot tell a chip tried again from a new one,
    // so every part is one attempt.
    double YieldPerAttempt() const { return parts ? 100.0 * double(good) / double(parts) : 0.0; }
};

struct YieldReport {
    std::map<int, YieldLine> channels;
    std::map<QString, YieldLine> units;  // by device name (port when there is none)
    YieldLine total;
};

bool ComputeYield(QSqlDatabase& db, const RecordFilter& filter, YieldReport& report,
                  QString* error);

// The socket a part was made in, as the per-socket figures group parts: the station and its
// channel. The pace's query takes its columns from SocketColumns (record_query.cpp) and reads
// them back in ReadSocket, so the key changes there and here alone.
struct SocketKey {
    QString station;
    int channel = 0;
    bool operator<(const SocketKey& o) const {
        return station != o.station ? station < o.station : channel < o.channel;
    }
    bool operator==(const SocketKey& o) const {
        return station == o.station && channel == o.channel;
    }
};

// A cycle longer than this is a break, a changeover or a shift's end, not the pace of the
// socket: it is left out of the mean cycle time.
constexpr qint64 kLongestCycleMs = 10 * 60 * 1000;
// The range of the pace figures when the start is not given: this long before its end.
constexpr qint64 kDefaultPaceRangeMs = 8 * 3600 * 1000;
// Parts per hour "now" counts the parts of this last stretch of the range.
constexpr qint64 kRecentPaceMs = 15 * 60 * 1000;

struct SocketPace {
    qint64 parts = 0;
    qint64 operationMs = 0;  // the sum of (ended - started) over the parts
    qint64 cycles = 0;       // end-to-end spans of consecutive parts, none longer than a break
    qint64 cycleMs = 0;      // their sum
    std::optional<double> MeanOperationSeconds() const {
        if (!parts) return std::nullopt;
        return double(operationMs) / double(parts) / 1000.0;
    }
    std::optional<double> MeanCycleSeconds() const {
        if (!cycles) return std::nullopt;
        return double(cycleMs) / double(cycles) / 1000.0;
    }
};

// How fast the parts come: over the range fromMs..toMs (toMs not included) and over its last
// 15 minutes, with each socket's mean operation time (start to end of a part) and mean cycle
// time (end of a part to the end of the socket's next one).
struct PaceReport {
    qint64 fromMs = 0;
    qint64 toMs = 0;
    qint64 parts = 0;
    qint64 recentParts = 0;  // ended in the last 15 minutes of the range
    std::map<SocketKey, SocketPace> sockets;
    double PartsPerHour() const {
        return toMs > fromMs ? double(parts) * 3600000.0 / double(toMs - fromMs) : 0.0;
    }
    // The parts of the last 15 minutes times four.
    double RecentPartsPerHour() const { return double(recentParts) * 3600000.0 / kRecentPaceMs; }
};

// The pace of the parts that match filter. The range runs from filter.sinceMs (default
// kDefaultPaceRangeMs before its end) to filter.untilMs (default nowMs). False with the reason
// when the range is empty or the query fails.
bool ComputePace(QSqlDatabase& db, const RecordFilter& filter, qint64 nowMs, PaceReport& report,
                 QString* error);

}  // namespace vexlon::records
