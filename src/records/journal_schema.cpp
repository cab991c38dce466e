#include "records/journal_schema.h"

#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <algorithm>
#include <vector>

#include "host/command_table.h"

namespace vexlon::records {

namespace {

// The hourly and per-job counts tell the records that are parts from the others (downloads,
// checks, reads, interruptions), so the yield and the Production page count parts alone. Both
// are counted anew from the records. The triggers carry the command table's definition of a
// part as it stands when the journal is brought to this version; a later change of it takes a
// migration of its own that rebuilds the counts again.
QStringList PartFlagMigration() {
    const QString part = QString::fromStdString(SqlPartCondition(""));
    const QString newPart = QString::fromStdString(SqlPartCondition("NEW."));
    return {
        "DROP TRIGGER yield_hours_count",
        "DROP TABLE yield_hours",
        "CREATE TABLE yield_hours (hour INTEGER NOT NULL, station TEXT NOT NULL, "
        "job_id INTEGER NOT NULL, channel INTEGER NOT NULL, device TEXT NOT NULL, "
        "port TEXT NOT NULL, result TEXT NOT NULL, message TEXT NOT NULL, "
        "part INTEGER NOT NULL, parts INTEGER NOT NULL, "
        "PRIMARY KEY (hour, station, job_id, channel, device, port, result, message, part)) "
        "WITHOUT ROWID",
        "INSERT INTO yield_hours SELECT ended_ms / 3600000, station, job_id, channel, device, "
        "port, result, message, " +
            part +
            ", count(*) FROM results "
            "GROUP BY 1, 2, 3, 4, 5, 6, 7, 8, 9",
        "CREATE TRIGGER yield_hours_count AFTER INSERT ON results BEGIN "
        "INSERT INTO yield_hours VALUES (NEW.ended_ms / 3600000, NEW.station, NEW.job_id, "
        "NEW.channel, NEW.device, NEW.port, NEW.result, NEW.message, " +
            newPart + ", 1) ON CONFLICT DO UPDATE SET parts = parts + 1; END",
        "DROP TRIGGER results_counted",
        "DROP TABLE job_counts",
        "CREATE TABLE job_counts (job_id INTEGER NOT NULL, command TEXT NOT NULL, "
        "channel INTEGER NOT NULL, result TEXT NOT NULL, part INTEGER NOT NULL, "
        "parts INTEGER NOT NULL, last_ms INTEGER NOT NULL, "
        "PRIMARY KEY (job_id, command, channel, result)) WITHOUT ROWID",
        "INSERT INTO job_counts SELECT job_id, command, channel, result, " + part +
            ", count(*), max(ended_ms) FROM results GROUP BY job_id, command, channel, result",
        "CREATE TRIGGER results_counted AFTER INSERT ON results BEGIN "
        "INSERT INTO job_counts VALUES (NEW.job_id, NEW.command, NEW.channel, NEW.result, " +
            newPart +
            ", 1, NEW.ended_ms) ON CONFLICT DO UPDATE SET parts = parts + 1, "
            "last_ms = max(last_ms, excluded.last_ms); END",
    };
}

// The command table's word, never outside input.
QString DownloadWord() {
    return QString::fromUtf8(CommandOf(CommandId::Download).word);
}

// Channels are numbered over the units that answered a search, so the hold goes by the socket.
// A record from before knew its port alone, the best identity there was; a release from before
// freed the socket last seen on its channel.
QStringList SocketMigration() {
    return {
        "ALTER TABLE results ADD COLUMN socket TEXT NOT NULL DEFAULT ''",
        "UPDATE results SET socket = port",
        "ALTER TABLE releases ADD COLUMN socket TEXT NOT NULL DEFAULT ''",
        "UPDATE releases SET socket = coalesce((SELECT r.port FROM results r WHERE "
        "r.station = releases.station AND r.channel = releases.channel AND "
        "r.seq <= releases.after_seq ORDER BY r.seq DESC LIMIT 1), '')",
        "DROP INDEX releases_by_channel",
        "CREATE INDEX releases_by_socket ON releases (station, socket, after_seq)",
        // The hold reads a socket's newest parts alone, newest first, in this index.
        "CREATE INDEX results_hold ON results (station, socket, seq) WHERE " + HoldPartSql(),
        // Held failures are few: whether a socket is held, or ever was, is one seek.
        "CREATE INDEX results_held ON results (station, socket, seq) WHERE held = 1",
    };
}

// Migration n brings a file from version n - 1 to n. Only ever append.
const std::vector<QStringList>& Migrations() {
    static const std::vector<QStringList> kMigrations = {
        {},  // version 0: an empty file
        {
            "CREATE TABLE schema_version (version INTEGER NOT NULL)",
            "INSERT INTO schema_version VALUES (0)",
            "CREATE TABLE jobs (id INTEGER PRIMARY KEY, part TEXT NOT NULL, "
            "image_sha256 TEXT NOT NULL, data_sha256 TEXT NOT NULL, "
            "settings_digest TEXT NOT NULL, crc INTEGER NOT NULL, acc INTEGER NOT NULL, "
            "UNIQUE (part, image_sha256, data_sha256, settings_digest))",
            "CREATE TABLE runs (id INTEGER PRIMARY KEY, station TEXT NOT NULL, "
            "number INTEGER NOT NULL, started_ms INTEGER NOT NULL, command TEXT NOT NULL, "
            "UNIQUE (station, started_ms, number))",
            "CREATE TABLE results (seq INTEGER PRIMARY KEY, station TEXT NOT NULL, "
            "run_id INTEGER NOT NULL REFERENCES runs, job_id INTEGER NOT NULL REFERENCES jobs, "
            "project TEXT NOT NULL, started_ms INTEGER NOT NULL, ended_ms INTEGER NOT NULL, "
            "command TEXT NOT NULL, channel INTEGER NOT NULL, port TEXT NOT NULL, "
            "device TEXT NOT NULL, unit_model TEXT NOT NULL, serial_on INTEGER NOT NULL, "
            "serial_start INTEGER NOT NULL, serial_increment INTEGER NOT NULL, "
            "result TEXT NOT NULL, status INTEGER NOT NULL, message TEXT NOT NULL, "
            "offline INTEGER NOT NULL)",
            "CREATE INDEX results_by_end ON results (ended_ms)",
            "CREATE TABLE serials (job_id INTEGER PRIMARY KEY REFERENCES jobs, "
            "next INTEGER NOT NULL, updated_ms INTEGER NOT NULL)",
            "CREATE TABLE forwarded (target TEXT PRIMARY KEY, seq INTEGER NOT NULL)",
        },
        {
            // The yield reads this index alone, in its order, without sorting the records.
            "CREATE INDEX results_yield ON results "
            "(channel, device, port, result, message, ended_ms)",
        },
        {
            // The yield counted by the hour as the records come, so a yield over months reads
            // thousands of counts rather than millions of records. Hour 0 takes the times
            // before the epoch's first hour too; the queries read those records themselves.
            "CREATE TABLE yield_hours (hour INTEGER NOT NULL, station TEXT NOT NULL, "
            "job_id INTEGER NOT NULL, channel INTEGER NOT NULL, device TEXT NOT NULL, "
            "port TEXT NOT NULL, result TEXT NOT NULL, message TEXT NOT NULL, "
            "parts INTEGER NOT NULL, "
            "PRIMARY KEY (hour, station, job_id, channel, device, port, result, message)) "
            "WITHOUT ROWID",
            "INSERT INTO yield_hours SELECT ended_ms / 3600000, station, job_id, channel, "
            "device, port, result, message, count(*) FROM results "
            "GROUP BY 1, 2, 3, 4, 5, 6, 7, 8",
            "CREATE TRIGGER yield_hours_count AFTER INSERT ON results BEGIN "
            "INSERT INTO yield_hours VALUES (new.ended_ms / 3600000, new.station, new.job_id, "
            "new.channel, new.device, new.port, new.result, new.message, 1) "
            "ON CONFLICT DO UPDATE SET parts = parts + 1; END",
        },
        {
            // The failure that held its channel, and the operator's releases: a channel is held
            // by the failures in a row after its last release.
            "ALTER TABLE results ADD COLUMN held INTEGER NOT NULL DEFAULT 0",
            "CREATE TABLE releases (id INTEGER PRIMARY KEY, station TEXT NOT NULL, "
            "channel INTEGER NOT NULL, at_ms INTEGER NOT NULL, after_seq INTEGER NOT NULL)",
            "CREATE INDEX releases_by_channel ON releases (station, channel, after_seq)",
        },
        {
            // A job's newest failure per channel and command: one seek in this index.
            "CREATE INDEX results_by_job ON results (job_id, command, channel, result, ended_ms)",
            // A job's counts per command, channel and result, kept as each record is written,
            // so that the window reads a job's history of a million records in a few rows.
            "CREATE TABLE job_counts (job_id INTEGER NOT NULL, command TEXT NOT NULL, "
            "channel INTEGER NOT NULL, result TEXT NOT NULL, parts INTEGER NOT NULL, "
            "last_ms INTEGER NOT NULL, PRIMARY KEY (job_id, command, channel, result)) "
            "WITHOUT ROWID",
            "INSERT INTO job_counts SELECT job_id, command, channel, result, count(*), "
            "max(ended_ms) FROM results GROUP BY job_id, command, channel, result",
            "CREATE TRIGGER results_counted AFTER INSERT ON results BEGIN "
            "INSERT INTO job_counts VALUES (NEW.job_id, NEW.command, NEW.channel, NEW.result, 1, "
            "NEW.ended_ms) ON CONFLICT DO UPDATE SET parts = parts + 1, "
            "last_ms = max(last_ms, excluded.last_ms); END",
        },
        {
            // The journal's own identity: the central database keys its records by it, so two
            // journals under one station name never stand for each other. A journal that had
            // shipped before it had an id keeps the old key for what it had shipped then.
            // former_ids are the ids it carried before it was given a new one, as a copy is.
            "CREATE TABLE journal_identity (id TEXT NOT NULL, shipped_before INTEGER NOT NULL, "
            "former_ids TEXT NOT NULL DEFAULT '')",
            "INSERT INTO journal_identity (id, shipped_before) VALUES (:new_journal_id, "
            "(SELECT coalesce(max(seq), 0) FROM forwarded))",
            // The version of this program that wrote the record.
            "ALTER TABLE results ADD COLUMN host_version TEXT NOT NULL DEFAULT ''",
        },
        PartFlagMigration(),
        {
            // A record's serial-number block is the one last downloaded to its unit, with its
            // byte order and when it was downloaded (NULL: not known); the host's own counter is
            // a field of its own (NULL: not running). Before, the block's columns held the
            // host's counter at the run's start: it moves to its own column, and those rows tell
            // no downloaded block.
            "ALTER TABLE results ADD COLUMN serial_big_endian INTEGER NOT NULL DEFAULT 0",
            "ALTER TABLE results ADD COLUMN downloaded_ms INTEGER",
            "ALTER TABLE results ADD COLUMN host_counter INTEGER",
            "UPDATE results SET host_counter = serial_start WHERE serial_on = 1",
            // The serial space of the downloaded block (NULL: not known), and each space's next
            // number: continuity and the check across stations go by the space, not the job.
            "ALTER TABLE results ADD COLUMN serial_space TEXT",
            "CREATE TABLE serial_spaces (space TEXT PRIMARY KEY, next INTEGER NOT NULL, "
            "updated_ms INTEGER NOT NULL) WITHOUT ROWID",
            // What each unit holds: its last good download, by port, kept with the record that
            // tells it. A download's record always told the block it sent, so the units'
            // downloads from before are known too (their byte order is not).
            "CREATE TABLE unit_downloads (port TEXT PRIMARY KEY, job_id INTEGER NOT NULL, "
            "project TEXT NOT NULL, serial_on INTEGER NOT NULL, serial_start INTEGER NOT NULL, "
            "serial_increment INTEGER NOT NULL, serial_big_endian INTEGER NOT NULL, "
            "downloaded_ms INTEGER NOT NULL, serial_space TEXT) WITHOUT ROWID",
            QString("INSERT INTO unit_downloads SELECT port, job_id, project, serial_on, "
                    "serial_start, serial_increment, 0, ended_ms, NULL FROM results WHERE seq IN "
                    "(SELECT max(seq) FROM results WHERE command = '%1' AND result = 'ok' "
                    "GROUP BY port)")
                .arg(DownloadWord()),
            QString("CREATE TRIGGER unit_downloaded AFTER INSERT ON results "
                    "WHEN NEW.command = '%1' AND NEW.result = 'ok' BEGIN "
                    "INSERT OR REPLACE INTO unit_downloads VALUES (NEW.port, NEW.job_id, "
                    "NEW.project, NEW.serial_on, NEW.serial_start, NEW.serial_increment, "
                    "NEW.serial_big_endian, coalesce(NEW.downloaded_ms, NEW.ended_ms), "
                    "NEW.serial_space); END")
                .arg(DownloadWord()),
        },
        SocketMigration(),
    };
    return kMigrations;
}

bool Exec(QSqlDatabase& db, const QString& sql, QString* error) {
    QSqlQuery q(db);
    if (!sql.contains(":new_journal_id")) {
        if (q.exec(sql)) return true;
    } else if (q.prepare(sql)) {
        q.bindValue(":new_journal_id", NewJournalId());
        if (q.exec()) return true;
    }
    *error = q.lastError().text();
    return false;
}

}  // namespace

QString HoldPartSql() {
    return "offline = 0 AND result <> 'interrupted' AND command IN (" +
           QString::fromStdString(SqlWordList(&CommandRow::judgesSocket)) + ")";
}

QString NewJournalId() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QString id;
    for (const quint32 w : words)
        id += QString("%1").arg(w, 8, 16, QChar('0'));
    return id;
}

int SchemaVersion(QSqlDatabase& db, QString* error) {
    QSqlQuery q(db);
    if (!q.exec("SELECT count(*) FROM sqlite_master")) {
        *error = q.lastError().text();
        return -1;
    }
    q.next();
    if (q.value(0).toInt() == 0) return 0;
    if (!q.exec("SELECT version FROM schema_version") || !q.next()) {
        *error = "it holds other tables than this program's records";
        return -1;
    }
    return q.value(0).toInt();
}

namespace {

// A result row that no part made, written and undone inside the opening transaction: it goes
// through the table, its indexes and the counting triggers as every record will, so a file
// that takes no writes is found before the first part rather than after it.
bool Probe(QSqlDatabase& db, QString* error) {
    return Exec(db, "SAVEPOINT probe", error) &&
           Exec(db,
                "INSERT INTO results (station, run_id, job_id, project, started_ms, ended_ms, "
                "command, channel, port, device, unit_model, serial_on, serial_start, "
                "serial_increment, result, status, message, offline) VALUES ('', 0, 0, '', 0, "
                "0, '', 0, '', '', '', 0, 0, 0, '', 0, '', 0)",
                error) &&
           Exec(db, "ROLLBACK TO probe", error) && Exec(db, "RELEASE probe", error);
}

// The version is read inside the write transaction: a second program opening the same old
// file at the same moment waits for the first one's migration and then finds nothing to do.
bool Prepare(QSqlDatabase& db, QString* error, int toVersion, bool probe) {
    if (!Exec(db, "BEGIN IMMEDIATE", error)) return false;
    const int version = SchemaVersion(db, error);
    bool ok = version >= 0;
    if (ok && version > kSchemaVersion) {
        *error = QString(
                     "it was written by a newer version of this program (schema %1; this "
                     "one knows up to %2) and is left unchanged")
                     .arg(version)
                     .arg(kSchemaVersion);
        ok = false;
    }
    const auto& migrations = Migrations();
    for (int v = version + 1; ok && v <= std::min(toVersion, kSchemaVersion); ++v) {
        for (const QString& sql : migrations[static_cast<std::size_t>(v)])
            ok = ok && Exec(db, sql, error);
        ok = ok && Exec(db, QString("UPDATE schema_version SET version = %1").arg(v), error);
    }
    ok = ok && (!probe || Probe(db, error));
    // A file already up to date keeps nothing of this transaction.
    const bool migrated = version < std::min(toVersion, kSchemaVersion);
    if (ok && Exec(db, migrated ? "COMMIT" : "ROLLBACK", error)) return true;
    QString ignored;
    Exec(db, "ROLLBACK", &ignored);
    return false;
}

}  // namespace

bool MigrateJournal(QSqlDatabase& db, QString* error, int toVersion) {
    return Prepare(db, error, toVersion, false);
}

bool PrepareJournal(QSqlDatabase& db, QString* error) {
    return Prepare(db, error, kSchemaVersion, true);
}

bool ProbeJournal(QSqlDatabase& db, QString* error) {
    if (!Exec(db, "BEGIN IMMEDIATE", error)) return false;
    const bool ok = Probe(db, error);
    QString ignored;
    Exec(db, "ROLLBACK", &ignored);
    return ok;
}

}  // namespace vexlon::records
