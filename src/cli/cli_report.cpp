/*
 * Turns a RunReport into one line of compact JSON. Each channel becomes an object with a single
 * result word, and the per-channel flags are summed into the totals. The error, the unit-search
 * fields and the duplicate-serials flag appear only when the report sets them. Text makes every
 * outside string valid UTF-8, and Milliseconds trims each duration to three decimals.
 */
#include "cli/cli_report.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <cmath>

namespace vexlon::cli {

namespace {

// Texts from outside (port paths, device names, project names) can hold any bytes; bytes that
// are not UTF-8 become U+FFFD, so the output is always valid JSON.
QString Text(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

double Milliseconds(double seconds) {
    // Rounds to three decimals, so 1.23456 s becomes 1.235.
    return std::round(seconds * 1000.0) / 1000.0;
}

QJsonObject ChannelObject(const ChannelResult& c) {
    QJsonObject o;
    o["channel"] = c.channel;
    o["port"] = Text(c.port);
    o["device"] = Text(c.device);
    // The first matching flag wins, so a channel that is both interrupted and hung up reports
    // "interrupted".
    o["result"] = c.passedOver    ? "held"
                  : c.ok          ? "ok"
                  : c.interrupted ? "interrupted"
                  : c.hungUp      ? "hangup"
                                  : "failed";
    o["held"] = c.held;
    // A status of -1 becomes JSON null rather than a number.
    o["status"] = c.status < 0 ? QJsonValue() : QJsonValue(c.status);
    o["message"] = Text(c.message);
    o["seconds"] = Milliseconds(c.seconds);
    o["okCount"] = static_cast<qint64>(c.okCount);
    o["ngCount"] = static_cast<qint64>(c.ngCount);
    return o;
}

}  // namespace

std::string ToJson(const RunReport& r) {
    QJsonArray channels;
    qint64 ok = 0;
    qint64 interrupted = 0;
    qint64 passedOver = 0;
    for (const ChannelResult& c : r.channels) {
        ok += c.ok ? 1 : 0;
        interrupted += c.interrupted ? 1 : 0;
        passedOver += c.passedOver ? 1 : 0;
        channels.append(ChannelObject(c));
    }
    // Channels held before the command are left out. With 5 channels, 1 passed over, 3 ok and 1
    // interrupted, started is 4 and failed is 0.
    const auto started = static_cast<qint64>(r.channels.size()) - passedOver;
    QJsonObject totals;
    totals["started"] = started;
    totals["ok"] = ok;
    // Hung-up channels and any other ending that is neither ok nor interrupted count as failed.
    totals["failed"] = started - ok - interrupted;
    totals["interrupted"] = interrupted;
    totals["held"] = passedOver;
    totals["onlineCounter"] = static_cast<qint64>(r.onlineCounter);
    totals["totalOk"] = static_cast<qint64>(r.totalOk);
    totals["totalNg"] = static_cast<qint64>(r.totalNg);
    QJsonObject o;
    o["command"] = Text(r.command);
    o["exitCode"] = r.exitCode;
    o["channels"] = channels;
    o["runSeconds"] = Milliseconds(r.runSeconds);
    o["totals"] = totals;
    // The error object is written only when there is error text; an error code alone is not
    // written.
    if (!r.error.empty()) {
        QJsonObject error;
        error["code"] = Text(r.errorCode);
        error["text"] = Text(r.error);
        o["error"] = error;
    }
    // Both unit fields appear together, and only once the search ran.
    if (r.unitsFound) {
        o["unitsFound"] = *r.unitsFound;
        QJsonArray unanswered;
        for (const std::string& port : r.unansweredPorts)
            unanswered.append(Text(port));
        o["unansweredPorts"] = unanswered;
    }
    // Every condition that has an exit code of its own, whichever code the run ends with.
    o["failed"] = started - ok - interrupted > 0;
    o["held"] = passedOver > 0;
    o["recordsNotKept"] = r.recordsNotKept;
    o["reportNotWritten"] = r.reportNotWritten;
    if (r.duplicateSerials) o["duplicateSerials"] = *r.duplicateSerials;
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

}  // namespace vexlon::cli
