/*
 * Writes stored records to a C stream as CSV or as a JSON array, and renders yield and pace
 * reports as plain text or JSON. A RecordWriter is used as Begin, then Write once per record, then
 * End. Its first_ flag, set by Begin and cleared by each Write, decides where JSON commas go and
 * how End closes the array. Times go out as UTC text through UtcText, and ParseTime turns the
 * user's relative ("30m") or ISO times back into milliseconds.
 */
#include "records/record_export.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTimeZone>

namespace vexlon::records {

namespace {

// The CSV header uses these 31 names in the order Write builds its fields, and the JSON keys use
// the same names, so a column added here needs a field at the same place there.
const char* const kColumns[] = {"seq",
                                "station",
                                "run",
                                "job",
                                "project",
                                "started",
                                "ended",
                                "command",
                                "channel",
                                "port",
                                "device",
                                "unit_model",
                                "host_version",
                                "part",
                                "image_sha256",
                                "data_sha256",
                                "settings_digest",
                                "crc",
                                "acc",
                                "serial_start",
                                "serial_increment",
                                "result",
                                "status",
                                "message",
                                "offline",
                                "held",
                                "serial_big_endian",
                                "serial_downloaded",
                                "host_counter",
                                "serial_space",
                                "socket"};

// A spreadsheet would run a cell that begins like a formula; a unit's message or a station's
// name is text from outside, so such a cell is kept as text by a leading apostrophe.
bool LooksLikeFormula(const QString& field) {
    // The starts are =, +, -, @, tab and carriage return. A message such as "-5 V" is written as
    // "'-5 V".
    static const QString kStarts = QStringLiteral("=+-@\t\r");
    return !field.isEmpty() && kStarts.contains(field.front());
}

// The apostrophe goes on first, and then a field holding a comma, a quote or a line break is
// quoted with its inner quotes doubled, so a"b,c becomes "a""b,c".
QString Csv(const QString& text) {
    const QString field = LooksLikeFormula(text) ? '\'' + text : text;
    if (!field.contains(',') && !field.contains('"') && !field.contains('\n') &&
        !field.contains('\r'))
        return field;
    QString quoted = field;
    quoted.replace('"', "\"\"");
    return '"' + quoted + '"';
}

// The serial block is known only when serial numbers were on and a download time was recorded.
// Otherwise its CSV cells are left empty and its JSON keys are left out.
bool BlockKnown(const StoredRecord& r) {
    return r.serialOn && r.downloadedMs != 0;
}

// The value is padded to four lower-case hex digits, so 255 becomes 0x00ff.
QString Hex4(int value) {
    return QString("0x%1").arg(value, 4, 16, QChar('0'));
}

// Optional values are left out rather than written as null: the block fields when the block is
// unknown, serial_downloaded when its time is 0, and host_counter and status when they are
// negative.
QJsonObject Json(const StoredRecord& r) {
    QJsonObject o;
    o["seq"] = r.seq;
    o["station"] = r.station;
    o["run"] = r.run;
    o["job"] = r.job;
    o["project"] = r.project;
    o["started"] = UtcText(r.startedMs);
    o["ended"] = UtcText(r.endedMs);
    o["command"] = r.command;
    o["channel"] = r.channel;
    o["port"] = r.port;
    o["device"] = r.device;
    o["unit_model"] = r.unitModel;
    o["part"] = r.part;
    o["image_sha256"] = r.imageSha256;
    o["data_sha256"] = r.dataSha256;
    o["settings_digest"] = r.settingsDigest;
    o["crc"] = Hex4(r.crc);
    o["acc"] = Hex4(r.acc);
    // The block of the configuration last downloaded to the unit, when that is known; the
    // host's counter is not a part's number and has a key of its own.
    if (BlockKnown(r)) {
        o["serial_start"] = r.serialStart;
        o["serial_increment"] = r.serialIncrement;
        o["serial_big_endian"] = r.serialBigEndian;
    }
    if (r.downloadedMs != 0) o["serial_downloaded"] = UtcText(r.downloadedMs);
    if (r.hostCounter >= 0) o["host_counter"] = r.hostCounter;
    if (BlockKnown(r) && !r.serialSpace.isEmpty()) o["serial_space"] = r.serialSpace;
    o["result"] = r.result;
    if (r.status >= 0) o["status"] = r.status;
    o["message"] = r.message;
    o["offline"] = r.offline;
    o["held"] = r.held;
    o["host_version"] = r.hostVersion;
    o["socket"] = r.socket;
    return o;
}

void Put(std::FILE* out, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // The text goes out as UTF-8 bytes, with no terminator and no line ending of its own.
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), out);
}

}  // namespace

// JSON opens the array here. CSV writes the header row with CRLF line endings, as every data row
// has.
void RecordWriter::Begin() {
    first_ = true;
    if (format_ == ExportFormat::Json) {
        std::fputs("[", out_);
        return;
    }
    QStringList header;
    for (const char* c : kColumns)
        header << c;
    Put(out_, header.join(',') + "\r\n");
}

void RecordWriter::Write(const StoredRecord& r) {
    if (format_ == ExportFormat::Json) {
        // Each object gets its own line, with a comma before every object but the first, and
        // Compact keeps an object on that one line.
        std::fputs(first_ ? "\n" : ",\n", out_);
        Put(out_, QString::fromUtf8(QJsonDocument(Json(r)).toJson(QJsonDocument::Compact)));
        first_ = false;
        return;
    }
    const QStringList fields = {QString::number(r.seq),
                                Csv(r.station),
                                QString::number(r.run),
                                QString::number(r.job),
                                Csv(r.project),
                                UtcText(r.startedMs),
                                UtcText(r.endedMs),
                                Csv(r.command),
                                QString::number(r.channel),
                                Csv(r.port),
                                Csv(r.device),
                                Csv(r.unitModel),
                                Csv(r.hostVersion),
                                Csv(r.part),
                                r.imageSha256,
                                r.dataSha256,
                                r.settingsDigest,
                                Hex4(r.crc),
                                Hex4(r.acc),
                                BlockKnown(r) ? QString::number(r.serialStart) : QString(),
                                BlockKnown(r) ? QString::number(r.serialIncrement) : QString(),
                                r.result,
                                r.status >= 0 ? QString::number(r.status) : QString(),
                                Csv(r.message),
                                r.offline ? "1" : "0",
                                r.held ? "1" : "0",
                                BlockKnown(r) ? (r.serialBigEndian ? "1" : "0") : QString(),
                                r.downloadedMs != 0 ? UtcText(r.downloadedMs) : QString(),
                                r.hostCounter >= 0 ? QString::number(r.hostCounter) : QString(),
                                BlockKnown(r) ? Csv(r.serialSpace) : QString(),
                                Csv(r.socket)};
    Put(out_, fields.join(',') + "\r\n");
    first_ = false;
}

void RecordWriter::End() {
    // An export with no records closes as "[]", and one with records gets its closing bracket on
    // its own line. The stream is flushed in both formats.
    if (format_ == ExportFormat::Json) std::fputs(first_ ? "]\n" : "\n]\n", out_);
    std::fflush(out_);
}

QString UtcText(qint64 ms) {
    // UTC with millisecond precision, so the text is the same on every station whatever its local
    // zone.
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc())
        .toString("yyyy-MM-ddTHH:mm:ss.zzzZ");
}

// A number followed by s, m, h or d counts back from nowMs, so "30m" gives nowMs − 1,800,000. The
// bound of 100,000,000 keeps n × 86,400,000 well inside qint64. Text of one character, a negative
// or an over-large count falls through to the ISO forms, first with milliseconds and then without,
// and text matching neither gives nullopt.
std::optional<qint64> ParseTime(const QString& text, qint64 nowMs) {
    static const std::pair<QChar, qint64> kUnits[] = {
        {'s', 1000}, {'m', 60'000}, {'h', 3'600'000}, {'d', 86'400'000}};
    if (text.size() >= 2) {
        for (const auto& [unit, ms] : kUnits) {
            if (text.back() != unit) continue;
            bool ok = false;
            const qint64 n = text.chopped(1).toLongLong(&ok);
            if (ok && n >= 0 && n < 100'000'000) return nowMs - n * ms;
        }
    }
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid()) t = QDateTime::fromString(text, Qt::ISODate);
    if (!t.isValid()) return std::nullopt;
    return t.toMSecsSinceEpoch();
}

namespace {

QString Seconds(const std::optional<double>& s) {
    // Two decimals with a unit, or "-" when there is no mean to show.
    return s ? QString("%1 s").arg(*s, 0, 'f', 2) : QString("-");
}

}  // namespace

QString YieldText(const YieldReport& report, const PaceReport& pace) {
    QString out;
    // Each line names its group padded left-aligned to 14 characters, followed by one indented
    // line per failure message with its part count.
    const auto line = [&out](const QString& name, const YieldLine& y) {
        out += QString("%1  parts %2  good %3  failed %4  yield per attempt %5%\n")
                   .arg(name, -14)
                   .arg(y.parts)
                   .arg(y.good)
                   .arg(y.Failed())
                   .arg(y.YieldPerAttempt(), 0, 'f', 2);
        for (const auto& [message, n] : y.failures)
            out += QString("    %1  %2\n").arg(n, 8).arg(message);
    };
    // The order is channels first, then units, then the total for all.
    for (const auto& [channel, y] : report.channels)
        line(QString("channel %1").arg(channel), y);
    for (const auto& [unit, y] : report.units)
        line("unit " + unit, y);
    line("all", report.total);
    // The two UtcText values fill %1 and %2, and the span in hours fills %3. For example,
    // 5,400,000 ms gives 1.50 h.
    out += QString("pace from %1 to %2 (%3 h)\n")
               .arg(UtcText(pace.fromMs), UtcText(pace.toMs))
               .arg(double(pace.toMs - pace.fromMs) / 3600000.0, 0, 'f', 2);
    out += QString("  parts per hour %1  (%2 parts)\n")
               .arg(pace.PartsPerHour(), 0, 'f', 1)
               .arg(pace.parts);
    out += QString("  parts per hour in the last 15 minutes %1  (%2 parts times 4)\n")
               .arg(pace.RecentPartsPerHour(), 0, 'f', 1)
               .arg(pace.recentParts);
    for (const auto& [socket, s] : pace.sockets)
        out += QString("  station %1  channel %2  parts %3  mean operation %4  mean cycle %5\n")
                   .arg(socket.station)
                   .arg(socket.channel)
                   .arg(s.parts)
                   .arg(Seconds(s.MeanOperationSeconds()), Seconds(s.MeanCycleSeconds()));
    return out;
}

// Holds the same figures as YieldText, but a missing mean becomes JSON null instead of "-", and
// each channel or unit object carries its own channel or unit key.
QString YieldJson(const YieldReport& report, const PaceReport& pace) {
    const auto line = [](const YieldLine& y) {
        QJsonArray failures;
        for (const auto& [message, n] : y.failures)
            failures.append(QJsonObject{{"message", message}, {"parts", n}});
        return QJsonObject{{"parts", y.parts},
                           {"good", y.good},
                           {"failed", y.Failed()},
                           {"yieldPerAttempt", y.YieldPerAttempt()},
                           {"failures", failures}};
    };
    const auto mean = [](const std::optional<double>& s) {
        return s ? QJsonValue(*s) : QJsonValue(QJsonValue::Null);
    };
    QJsonArray channels;
    for (const auto& [channel, y] : report.channels) {
        QJsonObject o = line(y);
        o.insert("channel", channel);
        channels.append(o);
    }
    QJsonArray units;
    for (const auto& [unit, y] : report.units) {
        QJsonObject o = line(y);
        o.insert("unit", unit);
        units.append(o);
    }
    QJsonArray sockets;
    for (const auto& [socket, s] : pace.sockets)
        sockets.append(QJsonObject{{"station", socket.station},
                                   {"channel", socket.channel},
                                   {"parts", s.parts},
                                   {"meanOperationSeconds", mean(s.MeanOperationSeconds())},
                                   {"meanCycleSeconds", mean(s.MeanCycleSeconds())},
                                   {"cycles", s.cycles}});
    const QJsonObject paceObject{{"from", UtcText(pace.fromMs)},
                                 {"to", UtcText(pace.toMs)},
                                 {"parts", pace.parts},
                                 {"partsPerHour", pace.PartsPerHour()},
                                 {"recentParts", pace.recentParts},
                                 {"partsPerHourLast15Minutes", pace.RecentPartsPerHour()},
                                 {"sockets", sockets}};
    // The four top-level keys are channels, units, total and pace, written indented.
    const QJsonObject all{{"channels", channels},
                          {"units", units},
                          {"total", line(report.total)},
                          {"pace", paceObject}};
    return QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Indented));
}

}  // namespace vexlon::records
