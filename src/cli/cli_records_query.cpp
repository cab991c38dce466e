// `vexlon-cli records` and `vexlon-cli yield`: the production records of the journal, through
// the same queries every tool uses.
#include <QDateTime>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <cstdio>
#include <set>

#include "cli/cli_options.h"
#include "cli/cli_records.h"
#include "records/forwarder.h"
#include "records/journal_store.h"
#include "records/record_export.h"
#include "records/record_query.h"
#include "records/records_url.h"

namespace vexlon::cli {

namespace {

struct QueryOptions {
    std::string command;
    records::RecordFilter filter;
    records::ExportFormat format = records::ExportFormat::Csv;
    std::string file;
    std::string url;
    bool backlog = false;
};

bool Fail(std::string& error, const std::string& text) {
    error = text;
    return false;
}

bool ParseQuery(const std::vector<std::string>& args, QueryOptions& q, std::string& error) {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "records" || a == "yield") {
            if (!q.command.empty()) return Fail(error, "more than one command: " + a);
            q.command = a;
            continue;
        }
        if (a == "--backlog") {
            q.backlog = true;
            continue;
        }
        if (i + 1 >= args.size()) return Fail(error, "option " + a + " needs a value");
        const QString v = QString::fromStdString(args[++i]);
        if (a == "--since" || a == "--until") {
            const auto t = records::ParseTime(v, now);
            if (!t)
                return Fail(error, a + " takes a time such as 2024-07-05T09:30 or 12h, not '" +
                                       args[i] + "'");
            (a == "--since" ? q.filter.sinceMs : q.filter.untilMs) = *t;
        } else if (a == "--station") {
            q.filter.station = v;
        } else if (a == "--job") {
            bool ok = false;
            q.filter.job = v.toLongLong(&ok);
            if (!ok) return Fail(error, "--job takes a job number, not '" + args[i] + "'");
        } else if (a == "--result") {
            if (v != "ok" && v != "ng") return Fail(error, "--result takes ok or ng");
            q.filter.result = v;
        } else if (a == "--format") {
            if (v != "csv" && v != "json") return Fail(error, "--format takes csv or json");
            q.format = v == "csv" ? records::ExportFormat::Csv : records::ExportFormat::Json;
        } else if (a == "--records-file") {
            q.file = args[i];
        } else if (a == "--records-url") {
            q.url = args[i];
        } else {
            return Fail(error, "unknown option for " + q.command + ": " + a);
        }
    }
    return true;
}

}  // namespace

bool IsRecordsCommand(const std::vector<std::string>& args) {
    return !args.empty() && (args[0] == "records" || args[0] == "yield");
}

int RunRecordsCommand(const std::vector<std::string>& args) {
    QueryOptions q;
    std::string error;
    if (!ParseQuery(args, q, error)) {
        std::fprintf(stderr, "vexlon-cli: %s\n", error.c_str());
        return kExitBadInput;
    }
    if (q.backlog && q.command != "records") {
        std::fprintf(stderr, "vexlon-cli: --backlog goes with the records command\n");
        return kExitBadInput;
    }
    const QString path = q.file.empty() ? QDir::current().filePath(records::kJournalFileName)
                                        : QString::fromStdString(q.file);
    QString why;
    if (q.backlog) {
        const qint64 left = records::ForwardBacklog(path, &why);
        if (left < 0) {
            std::fprintf(stderr, "vexlon-cli: records file \"%s\": %s\n", path.toUtf8().constData(),
                         why.toUtf8().constData());
            return kExitBadInput;
        }
        std::printf("%lld record(s) not yet shipped to the central database\n",
                    static_cast<long long>(left));
        return kExitOk;
    }
    bool ok = false;
    {
        QSqlDatabase db;
        bool opened = false;
        if (!q.url.empty()) {
            records::RecordsUrl url;
            opened = records::ParseRecordsUrl(QString::fromStdString(q.url), url, &why);
            if (opened) {
                db = records::AddCentralConnection(url, "query");
                opened = db.open();
                if (!opened) why = "central database: " + db.lastError().text();
            }
        } else {
            opened = records::OpenJournalForReading(db, path, "query", &why);
        }
        if (!opened) {
            std::fprintf(stderr, "vexlon-cli: %s\n", why.toUtf8().constData());
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase("query");
            return kExitBadInput;
        }
        if (q.command == "records") {
            records::RecordWriter writer(stdout, q.format);
            writer.Begin();
            ok = records::ForEachRecord(
                db, q.filter, [&writer](const records::StoredRecord& r) { writer.Write(r); }, &why);
            writer.End();
        } else {
            records::YieldReport report;
            ok = records::ComputeYield(db, q.filter, report, &why);
            if (ok) std::fputs(records::YieldText(report).toUtf8().constData(), stdout);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("query");
    if (!ok) std::fprintf(stderr, "vexlon-cli: %s\n", why.toUtf8().constData());
    return ok ? kExitOk : kExitBadInput;
}

std::string RecordsHelpText() {
    return R"(
Production records (kept in production.sqlite3 in the start folder):
  --records-file FILE     the journal file to write or read instead
  --no-records            keep no records for this run
  --records-required      refuse to program when records cannot be kept (exit code 5)
  --station NAME          the station's name in its records (default: the host name)
  --records-url URL       central database, postgresql://HOST[:PORT]/DB?user=U

  records --backlog       the number of records not yet shipped to the central database
  records [--since T] [--until T] [--station S] [--job J] [--result ok|ng]
          [--format csv|json]   writes the records that match, oldest first
  yield [--since T] [--until T] [--station S] [--job J]
                          parts, good, failed and first-pass yield per channel and per
                          unit, with the failures by message
  T is an ISO 8601 time (local time unless it ends in Z or an offset) or a span back
  from now: 90s, 30m, 12h, 7d.
)";
}

}  // namespace vexlon::cli
