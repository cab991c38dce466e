// `vexlon-cli records` and `vexlon-cli yield`: the production records of the journal, through
// the same queries every tool uses.
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <cstdio>
#include <optional>
#include <set>

#include "app/records_settings.h"
#include "cli/cli_options.h"
#include "cli/cli_records.h"
#include "records/central_schema.h"
#include "records/forwarder.h"
#include "records/journal_schema.h"
#include "records/journal_store.h"
#include "records/record_export.h"
#include "records/record_query.h"
#include "records/records_url.h"

namespace vexlon::cli {

namespace {

// Filled by ParseQuery from the command line. nowMs is read once, when the struct is built, so
// relative times and the end of the pace all use the same instant.
struct QueryOptions {
    std::string command;
    std::string action;  // of the records command: new-journal-id or init-central
    records::RecordFilter filter;
    std::string format;  // as given: csv or json for records, text or json for yield
    // The one "now" of the command: spans back from it, and the end of the yield's pace.
    qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
    std::string file;
    std::string url;
    bool backlog = false;
    bool help = false;
};

// Sets the message and returns false, so that each check in the parsing can end with return
// Fail(...).
bool Fail(std::string& error, const std::string& text) {
    error = text;
    return false;
}

// The options of the records and yield commands that take a value.
const std::set<std::string> kQueryValueOptions = {
    "since", "until", "station", "job", "result", "format", "records-file", "records-url"};

// A command line's word split from its dashes and, in the --name=value form, its value.
struct OptionWord {
    std::string name;
    std::optional<std::string> value;
};

// A word shorter than two characters, or one without a leading dash, is not an option. One or two
// dashes mean the same. Only the first '=' splits off a value: "--format=json" gives name "format"
// and value "json", and "--station=a=b" gives the value "a=b".
std::optional<OptionWord> AsOption(const std::string& a) {
    if (a.size() < 2 || a[0] != '-') return std::nullopt;
    const std::string body = a.substr(a[1] == '-' ? 2 : 1);
    const auto eq = body.find('=');
    if (eq == std::string::npos) return OptionWord{body, std::nullopt};
    return OptionWord{body.substr(0, eq), body.substr(eq + 1)};
}

// Used by IsRecordsCommand to step over the value word of an option that has one, whether it is a
// query option or a run option.
bool TakesValue(const std::string& name) {
    return kQueryValueOptions.count(name) || RunOptionArity(name) == OptionArity::Value;
}

// Stores one query option's value in q; returns false with error set when the value is not
// accepted. Names not handled here fall through as accepted, so only query option names should be
// passed.
bool TakeQueryValue(const std::string& name, const std::string& value, QueryOptions& q,
                    std::string& error) {
    const QString v = QString::fromStdString(value);
    // The time is read relative to q.nowMs, so "12h" means twelve hours before the command's one
    // "now". A later --since or --until replaces an earlier one.
    if (name == "since" || name == "until") {
        const auto t = records::ParseTime(v, q.nowMs);
        if (!t)
            return Fail(
                error,
                "--" + name + " takes a time such as 2024-07-05T09:30 or 12h, not '" + value + "'");
        (name == "since" ? q.filter.sinceMs : q.filter.untilMs) = *t;
    } else if (name == "station") {
        q.filter.station = v;
    } else if (name == "job") {
        // The whole value must read as an integer: "12a" is refused.
        bool ok = false;
        q.filter.job = v.toLongLong(&ok);
        if (!ok) return Fail(error, "--job takes a job number, not '" + value + "'");
    } else if (name == "result") {
        if (v != "ok" && v != "ng") return Fail(error, "--result takes ok or ng");
        q.filter.result = v;
    } else if (name == "format") {
        // The format is kept as given and checked in ParseQuery, where the command word is known
        // even when --format came before it.
        q.format = value;
    } else if (name == "records-file") {
        q.file = value;
    } else if (name == "records-url") {
        q.url = value;
    }
    return true;
}

// Options go before or after the command word, as --name value or --name=value. An option of
// the runs that these commands have no use for is refused rather than passed over, so a script
// never believes it chose something; --log-dir alone is taken, as these commands write no log.
bool ParseQuery(const std::vector<std::string>& args, QueryOptions& q, std::string& error) {
    // Only the first run option that these commands do not use is kept; it is reported after the
    // loop, and only if nothing else failed first.
    std::string foreign;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const std::optional<OptionWord> option = AsOption(a);
        if (!option) {
            // An action word counts only after the word records and only once; a second one, or
            // one before any command word, is handled below as a command or an unexpected
            // argument.
            if (q.command == "records" && q.action.empty() &&
                (a == "new-journal-id" || a == "init-central")) {
                q.action = a;
                continue;
            }
            // A second bare word is refused, so "records yield" fails.
            if (!q.command.empty()) return Fail(error, "unexpected argument " + a);
            q.command = a;
            continue;
        }
        const std::string& name = option->name;
        // Help is noted and parsing goes on, so a bad option is still reported rather than the
        // help text shown.
        if (name == "help" || name == "h") {
            q.help = true;
            continue;
        }
        if (name == "backlog") {
            // The --backlog=x form is refused; backlog never takes a value.
            if (option->value) return Fail(error, "--backlog takes no value");
            q.backlog = true;
            continue;
        }
        const bool query = kQueryValueOptions.count(name) > 0;
        const OptionArity run = RunOptionArity(name);
        // The option is neither a query option nor a run option.
        if (!query && run == OptionArity::Unknown) return Fail(error, "unknown option " + a);
        std::optional<std::string> value = option->value;
        // The value is the next word, whatever it is: in "--station --job", "--job" becomes the
        // station's name.
        if (!value && (query || run == OptionArity::Value)) {
            if (i + 1 >= args.size()) return Fail(error, "option --" + name + " needs a value");
            value = args[++i];
        }
        if (query) {
            if (!TakeQueryValue(name, *value, q, error)) return false;
        } else if (name != "log-dir" && foreign.empty()) {
            foreign = name;
        }
    }
    if (!foreign.empty())
        return Fail(error, "--" + foreign + " does not go with the " + q.command + " command");
    if (q.backlog && q.command != "records")
        return Fail(error, "--backlog goes with the records command");
    // Checked after the loop, because the command word may come after --format.
    if (!q.format.empty()) {
        if (q.command == "records" && q.format != "csv" && q.format != "json")
            return Fail(error, "--format takes csv or json");
        if (q.command == "yield" && q.format != "text" && q.format != "json")
            return Fail(error, "yield --format takes text or json");
    }
    // With neither bound, to is now and since defaults to now minus kDefaultPaceRangeMs, which
    // passes. With --since 2h --until 3h, since is later than until and the command is refused.
    if (q.command == "yield") {
        // The pace is over a range that must hold some time; the yield alone would just be
        // empty.
        const qint64 to = q.filter.untilMs.value_or(q.nowMs);
        if (q.filter.sinceMs.value_or(to - records::kDefaultPaceRangeMs) >= to)
            return Fail(error, q.filter.untilMs ? "--since must be before --until"
                                                : "--since must be before now");
    }
    // Only the actions are checked further; a plain query is complete here.
    if (q.action.empty()) return true;
    // The action words stand alone: any filter, format or backlog with them is refused as a whole.
    const bool filtered = q.filter.sinceMs || q.filter.untilMs || !q.filter.station.isEmpty() ||
                          q.filter.job || !q.filter.result.isEmpty();
    if (filtered || !q.format.empty() || q.backlog)
        return Fail(error, "records " + q.action + " takes no query options");
    if (q.action == "init-central" && q.url.empty())
        return Fail(error, "records init-central needs --records-url");
    if (q.action == "init-central" && !q.file.empty())
        return Fail(error, "records init-central does not go with --records-file");
    if (q.action == "new-journal-id" && !q.url.empty())
        return Fail(error, "records new-journal-id does not go with --records-url");
    return true;
}

// Gives the journal a new id, so that a copy stops standing for the journal it was copied
// from. The ids it had are kept: what the central database holds under them with the same
// content is not shipped again. A program shipping from the journal at the time takes the new
// id with its next batch.
int NewJournalId(const QString& path) {
    // A missing file is reported as missing before the journal store is asked to open it.
    if (!QFileInfo(path).isFile()) {
        std::fprintf(stderr, "vexlon-cli: records file \"%s\": no such file\n",
                     path.toUtf8().constData());
        return kExitBadInput;
    }
    records::JournalStore store;
    QString why;
    // A journal that is busy when opened is refused as well as one that cannot be opened.
    if (!store.Open(path, &why) || store.BusyAtOpen()) {
        std::fprintf(stderr, "vexlon-cli: %s\n", why.toUtf8().constData());
        return kExitBadInput;
    }
    const QString id = records::NewJournalId();
    QSqlQuery q(store.Db());
    QString old;
    // The current id is read first so that the message below can show it; only the first row is
    // read.
    bool ok = q.exec("SELECT id FROM journal_identity") && q.next();
    if (ok) old = q.value(0).toString();
    // The current id is added to the space-separated former_ids, and trim drops the leading space
    // when there were none: former "A" with id "B" becomes "A B", and the new id replaces B.
    ok = ok && q.prepare(
                   "UPDATE journal_identity SET former_ids = trim(former_ids || ' ' || id), "
                   "id = ?");
    if (ok) q.addBindValue(id);
    // One message covers a failed read, prepare or update, taken from the query's last error.
    if (!ok || !q.exec()) {
        std::fprintf(stderr, "vexlon-cli: records file \"%s\": %s\n", path.toUtf8().constData(),
                     q.lastError().text().toUtf8().constData());
        return kExitBadInput;
    }
    std::printf(
        "journal %s now has the id %s (it was %s); its records not yet in the central database "
        "ship under the new id\n",
        path.toUtf8().constData(), id.toUtf8().constData(), old.toUtf8().constData());
    return kExitOk;
}

// Creates the central database's tables and role through a connection opened only for this
// command, and prints the grant each station's login needs.
int InitCentralDatabase(const std::string& address) {
    records::RecordsUrl url;
    QString why;
    if (!records::ParseRecordsUrl(QString::fromStdString(address), url, &why)) {
        std::fprintf(stderr, "vexlon-cli: %s\n", why.toUtf8().constData());
        return kExitBadInput;
    }
    if (const QString notice = records::TlsNotice(url); !notice.isEmpty())
        std::fprintf(stderr, "warning: %s\n", notice.toUtf8().constData());
    bool ok = false;
    {
        // The handle lives in its own block so that it is gone before removeDatabase; Qt expects
        // no open handle to a connection when it is removed.
        QSqlDatabase db = records::AddCentralConnection(url, "init-central");
        // When the open fails, the comma expression stores the connection's error in why and gives
        // false.
        ok = db.open() ? records::InitCentral(db, &why) : (why = db.lastError().text(), false);
        db.close();
    }
    QSqlDatabase::removeDatabase("init-central");
    if (!ok) {
        std::fprintf(stderr, "vexlon-cli: central database %s: %s\n",
                     records::PrintableUrl(url).toUtf8().constData(), why.toUtf8().constData());
        return kExitBadInput;
    }
    std::printf(
        "central database %s is set up (tables of version %d); grant each station's login the "
        "role %s, as in: GRANT %s TO line3;\n",
        records::PrintableUrl(url).toUtf8().constData(), records::kCentralSchemaVersion,
        records::kStationRole, records::kStationRole);
    return kExitOk;
}

// The central database a backlog is counted against: --records-url, else the one the
// window's records settings in the start folder name, else any the journal was ever shipped to.
int Backlog(const QString& path, const std::string& given) {
    // An error in reading the settings file is ignored: the address then stays empty.
    std::string address = given;
    if (address.empty()) {
        RecordsSettings window;
        std::string ignored;
        if (ReadRecordsSettings(RecordsConfigPath(QDir::currentPath().toStdString()), window,
                                &ignored))
            address = window.url;
    }
    QString why;
    QString target;
    // With no address at all, an empty target goes to CountForwardBacklog, which decides what the
    // count is measured against.
    if (!address.empty()) {
        records::RecordsUrl url;
        if (!records::ParseRecordsUrl(QString::fromStdString(address), url, &why)) {
            std::fprintf(stderr, "vexlon-cli: %s\n", why.toUtf8().constData());
            return kExitBadInput;
        }
        target = records::ForwardTarget(url);
    }
    records::ForwardBacklogCount count;
    if (!records::CountForwardBacklog(path, target, count, &why)) {
        std::fprintf(stderr, "vexlon-cli: records file \"%s\": %s\n", path.toUtf8().constData(),
                     why.toUtf8().constData());
        return kExitBadInput;
    }
    // A journal that ships nowhere has nothing waiting: the count is reported as kept in the
    // journal alone, and the command still succeeds.
    if (!count.shipping) {
        std::printf(
            "no central database is set: the journal's %lld record(s) are kept in it alone (a "
            "run with --records-url, or the window's Records Settings, sets one)\n",
            static_cast<long long>(count.left));
        return kExitOk;
    }
    std::printf("%lld record(s) not yet shipped to the central database\n",
                static_cast<long long>(count.left));
    return kExitOk;
}

}  // namespace

// Decides from the first word that is not an option, stepping over option values given as separate
// words. In "--records-file records yield", "records" is the file name and "yield" makes this
// true. A line of options alone gives false.
bool IsRecordsCommand(const std::vector<std::string>& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::optional<OptionWord> option = AsOption(args[i]);
        if (!option) return args[i] == "records" || args[i] == "yield";
        if (!option->value && TakesValue(option->name)) ++i;
    }
    return false;
}

// Runs a records or yield command from start to end and returns its exit code. Parse errors come
// before --help. The actions run first, then the backlog, then a query against either the central
// database (--records-url) or the journal.
int RunRecordsCommand(const std::vector<std::string>& args) {
    QueryOptions q;
    std::string error;
    if (!ParseQuery(args, q, error)) {
        std::fprintf(stderr, "vexlon-cli: %s\n", error.c_str());
        return kExitBadInput;
    }
    if (q.help) {
        std::fputs((HelpText() + RecordsHelpText()).c_str(), stdout);
        return kExitOk;
    }
    // Without --records-file the journal is taken from the process's current folder.
    const QString path = q.file.empty() ? QDir::current().filePath(records::kJournalFileName)
                                        : QString::fromStdString(q.file);
    // ParseQuery has already refused query options and --backlog together with an action, so each
    // of these returns handles a complete command.
    if (q.action == "new-journal-id") return NewJournalId(path);
    if (q.action == "init-central") return InitCentralDatabase(q.url);
    QString why;
    if (q.backlog) return Backlog(path, q.url);
    bool ok = false;
    {
        QSqlDatabase db;
        bool opened = false;
        // With --records-url the query reads the central database; otherwise it reads the journal
        // through OpenJournalForReading.
        if (!q.url.empty()) {
            records::RecordsUrl url;
            opened = records::ParseRecordsUrl(QString::fromStdString(q.url), url, &why);
            if (opened) {
                if (const QString notice = records::TlsNotice(url); !notice.isEmpty())
                    std::fprintf(stderr, "warning: %s\n", notice.toUtf8().constData());
                db = records::AddCentralConnection(url, "query");
                opened = db.open();
                if (!opened)
                    why = "central database " + records::PrintableUrl(url) + ": " +
                          db.lastError().text();
            }
        } else {
            opened = records::OpenJournalForReading(db, path, "query", &why);
        }
        if (!opened) {
            std::fprintf(stderr, "vexlon-cli: %s\n", why.toUtf8().constData());
            // The handle is emptied before removeDatabase, so no handle to the "query" connection
            // is still alive.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase("query");
            return kExitBadInput;
        }
        if (q.command == "records") {
            // With no --format, records are written as CSV; for yield, anything but json gives
            // text.
            records::RecordWriter writer(stdout, q.format == "json" ? records::ExportFormat::Json
                                                                    : records::ExportFormat::Csv);
            writer.Begin();
            // End is called even when the walk fails, so the export is closed off; the failure is
            // still reported below and the exit code marks it.
            ok = records::ForEachRecord(
                db, q.filter, [&writer](const records::StoredRecord& r) { writer.Write(r); }, &why);
            writer.End();
        } else {
            records::YieldReport report;
            records::PaceReport pace;
            // The pace is computed only when the yield was, and nothing is printed unless both
            // succeed.
            ok = records::ComputeYield(db, q.filter, report, &why) &&
                 records::ComputePace(db, q.filter, q.nowMs, pace, &why);
            if (ok)
                std::fputs((q.format == "json" ? records::YieldJson(report, pace)
                                               : records::YieldText(report, pace))
                               .toUtf8()
                               .constData(),
                           stdout);
        }
        // The handle is closed here and goes out of scope with its block, before the connection is
        // removed.
        db.close();
    }
    QSqlDatabase::removeDatabase("query");
    if (!ok) {
        std::fprintf(stderr, "vexlon-cli: %s\n", why.toUtf8().constData());
        return kExitBadInput;
    }
    // `records > file` on a full disk must not look like a finished export.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "vexlon-cli: the %s could not all be written to standard output\n",
                     q.command == "records" ? "records" : "report");
        return kExitReportNotWritten;
    }
    return kExitOk;
}

// Printed after HelpText() when --help is given to a records or yield command.
std::string RecordsHelpText() {
    return R"(
Production records (kept in production.sqlite3 in the start folder):
  --records-file FILE     the journal file to write or read instead
  --no-records            keep no records for this run
  --records-required      refuse to program when records cannot be kept (exit code 5)
  --station NAME          the station's name in its records (default: the host name)
  --records-group NAME    the journal this run makes is shared with the group NAME (mode
                          0660, that group) rather than the user's alone (mode 0600)
  --records-url URL       central database, postgresql://HOST[:PORT]/DB?user=U
  --serial-space NAME     the name of the serial space the job's parts are numbered in
                          (default: the project file's name): serial numbers continue, and
                          are checked against other stations, within the space (its name,
                          the part, where the number goes in the part and its byte order)

  records --backlog       the number of records not yet shipped to the central database
                          (--records-url, else the window's, else the journal's own)
  records new-journal-id  gives the journal (--records-file, or the start folder's) an id of
                          its own, as a copied journal needs before it ships
  records init-central --records-url URL
                          sets the central database up once, as its owner: the tables and
                          the role vexlon_station that stations' logins are granted
  records [--since T] [--until T] [--station S] [--job J] [--result ok|ng]
          [--format csv|json]   writes the records that match, oldest first
  yield [--since T] [--until T] [--station S] [--job J] [--format text|json]
                          parts, good, failed and yield per attempt per channel and per
                          unit, with the failures by message (all records unless --since
                          or --until is given); then the pace from --since (default: 8 hours
                          before the end) to --until (default: now): parts per hour over
                          that range and over its last 15 minutes (their parts times 4), and
                          per station and channel the mean operation time (start to end of
                          a part) and the mean cycle time (end to end of consecutive parts,
                          spans over 10 minutes left out)
  Any other option of a run is refused with these commands, except --log-dir (they write
  no log).
  T is an ISO 8601 time (local time unless it ends in Z or an offset) or a span back
  from now: 90s, 30m, 12h, 7d.
)";
}

}  // namespace vexlon::cli
