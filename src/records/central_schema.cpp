#include "records/central_schema.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <functional>

namespace vexlon::records {

namespace {

// The tables as the first versions made them, then what brought them forward; every statement
// holds for a database at any point of the way, so one list makes a new database and brings an
// old one up.
const QStringList& TableStatements() {
    static const QStringList kTables = {
        // "already exists" notices are no news.
        "SET LOCAL client_min_messages = warning",
        "CREATE TABLE IF NOT EXISTS jobs (id BIGSERIAL PRIMARY KEY, part TEXT NOT NULL, "
        "image_sha256 TEXT NOT NULL, data_sha256 TEXT NOT NULL, settings_digest TEXT NOT NULL, "
        "crc INTEGER NOT NULL, acc INTEGER NOT NULL, "
        "UNIQUE (part, image_sha256, data_sha256, settings_digest))",
        "CREATE TABLE IF NOT EXISTS runs (id BIGSERIAL PRIMARY KEY, station TEXT NOT NULL, "
        "number BIGINT NOT NULL, started_ms BIGINT NOT NULL, command TEXT NOT NULL, "
        "UNIQUE (station, started_ms, number))",
        "CREATE TABLE IF NOT EXISTS results (seq BIGSERIAL PRIMARY KEY, station TEXT NOT NULL, "
        "station_seq BIGINT NOT NULL, run_id BIGINT NOT NULL REFERENCES runs, "
        "job_id BIGINT NOT NULL REFERENCES jobs, project TEXT NOT NULL, "
        "started_ms BIGINT NOT NULL, ended_ms BIGINT NOT NULL, command TEXT NOT NULL, "
        "channel INTEGER NOT NULL, port TEXT NOT NULL, device TEXT NOT NULL, "
        "unit_model TEXT NOT NULL, serial_on INTEGER NOT NULL, serial_start BIGINT NOT NULL, "
        "serial_increment INTEGER NOT NULL, result TEXT NOT NULL, status INTEGER NOT NULL, "
        "message TEXT NOT NULL, offline INTEGER NOT NULL, UNIQUE (station, station_seq))",
        // Added after the first stations shipped: their tables get it here.
        "ALTER TABLE results ADD COLUMN IF NOT EXISTS held INTEGER NOT NULL DEFAULT 0",
        "CREATE INDEX IF NOT EXISTS results_by_end ON results (ended_ms)",
        "CREATE INDEX IF NOT EXISTS results_yield ON results "
        "(channel, device, port, result, message, ended_ms)",
        // The serial numbers already in good parts of a job, looked up for every batch.
        "CREATE INDEX IF NOT EXISTS results_serial ON results (job_id, serial_start) "
        "WHERE serial_on = 1 AND result = 'ok'",
        // Records are keyed by their journal: one station name may stand for several journals.
        // The rows from before keep their own key.
        "ALTER TABLE results ADD COLUMN IF NOT EXISTS journal_id TEXT",
        "ALTER TABLE results ADD COLUMN IF NOT EXISTS host_version TEXT NOT NULL DEFAULT ''",
        "ALTER TABLE results DROP CONSTRAINT IF EXISTS results_station_station_seq_key",
        "CREATE UNIQUE INDEX IF NOT EXISTS results_journal_key ON results "
        "(journal_id, station_seq)",
        "CREATE UNIQUE INDEX IF NOT EXISTS results_station_key ON results (station, station_seq) "
        "WHERE journal_id IS NULL",
        // Version 2: the serial columns tell the block last downloaded to the unit (with its
        // byte order and when, NULL: not known); the host's counter has its own column. Rows
        // from before had the counter in the block's columns.
        "ALTER TABLE results ADD COLUMN IF NOT EXISTS serial_big_endian INTEGER NOT NULL "
        "DEFAULT 0",
        "ALTER TABLE results ADD COLUMN IF NOT EXISTS downloaded_ms BIGINT",
        "ALTER TABLE results ADD COLUMN IF NOT EXISTS host_counter BIGINT",
        "UPDATE results SET host_counter = serial_start WHERE serial_on = 1 AND "
        "host_counter IS NULL AND downloaded_ms IS NULL",
        // Start values are checked across stations within a serial space (NULL: not known,
        // rows from before, checked by their job).
        "ALTER TABLE results ADD COLUMN IF NOT EXISTS serial_space TEXT",
        "CREATE INDEX IF NOT EXISTS results_serial_space ON results (serial_space, serial_start) "
        "WHERE serial_on = 1 AND result = 'ok'",
        // Version 3: the unit's socket, which outlasts its channel number; rows from before
        // knew their port alone.
        "ALTER TABLE results ADD COLUMN IF NOT EXISTS socket TEXT",
        "UPDATE results SET socket = port WHERE socket IS NULL",
        "CREATE TABLE IF NOT EXISTS central_schema (version INTEGER NOT NULL)",
        "DELETE FROM central_schema",
        QString("INSERT INTO central_schema VALUES (%1)").arg(kCentralSchemaVersion),
    };
    return kTables;
}

// What a station does and no more: it inserts records (a resend conflicts and is left, which
// needs no UPDATE) and reads back ids, content and the version.
const QStringList& RoleStatements() {
    static const QStringList kRole = {
        QString("DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '%1') THEN "
                "CREATE ROLE %1 NOLOGIN; END IF; END $$")
            .arg(kStationRole),
        QString("GRANT SELECT, INSERT ON jobs, runs, results TO %1").arg(kStationRole),
        QString("GRANT SELECT ON central_schema TO %1").arg(kStationRole),
        QString("GRANT USAGE ON SEQUENCE jobs_id_seq, runs_id_seq, results_seq_seq TO %1")
            .arg(kStationRole),
    };
    return kRole;
}

bool Run(QSqlDatabase& db, const QStringList& statements, QString* error) {
    QSqlQuery q(db);
    for (const QString& sql : statements) {
        if (!q.exec(sql)) {
            *error = q.lastError().text();
            return false;
        }
    }
    return true;
}

// Stations and administrators changing the tables at once take turns.
bool Serialise(QSqlDatabase& db, QString* error) {
    return Run(db, {"SELECT pg_advisory_xact_lock(7736150612)"}, error);
}

// The version in central_schema; 0 when the database has none, -1 (error set) when it cannot
// be read.
int CentralVersion(QSqlDatabase& db, QString* error) {
    QSqlQuery q(db);
    if (!q.exec("SELECT to_regclass('central_schema') IS NOT NULL") || !q.next()) {
        *error = q.lastError().text();
        return -1;
    }
    if (!q.value(0).toBool()) return 0;
    if (!q.exec("SELECT max(version) FROM central_schema") || !q.next()) {
        *error = q.lastError().text();
        return -1;
    }
    return q.value(0).toInt();
}

bool Transaction(QSqlDatabase& db, const std::function<bool(QString*)>& body, QString* error) {
    if (!db.transaction()) {
        *error = db.lastError().text();
        return false;
    }
    if (body(error) && db.commit()) return true;
    if (error->isEmpty()) *error = db.lastError().text();
    if (db.isOpen()) db.rollback();
    return false;
}

QString Unknown(int version) {
    return QString(
               "the central database's tables are of version %1, which this program does not "
               "know (it writes version %2): records wait in the journal; an administrator "
               "brings the database to this program's version with vexlon-cli records "
               "init-central")
        .arg(version)
        .arg(kCentralSchemaVersion);
}

}  // namespace

bool InitCentral(QSqlDatabase& db, QString* error) {
    return Transaction(
        db,
        [&db](QString* why) {
            if (!Serialise(db, why)) return false;
            const int version = CentralVersion(db, why);
            if (version < 0) return false;
            if (version > kCentralSchemaVersion) {
                *why = Unknown(version);
                return false;
            }
            return Run(db, TableStatements(), why) && Run(db, RoleStatements(), why);
        },
        error);
}

bool EnsureCentralSchema(QSqlDatabase& db, QString* error) {
    const int version = CentralVersion(db, error);
    if (version == kCentralSchemaVersion) return true;
    if (version < 0) return false;
    if (version > kCentralSchemaVersion) {
        *error = Unknown(version);
        return false;
    }
    // Not set up yet: a login that owns the database makes the tables itself, as single
    // stations always did; any other asks for the set-up.
    QString why;
    if (Transaction(
            db,
            [&db](QString* e) {
                if (!Serialise(db, e)) return false;
                // Another station may have set it up while this one waited.
                const int now = CentralVersion(db, e);
                if (now == kCentralSchemaVersion) return true;
                if (now != 0) {
                    *e = now < 0 ? *e : Unknown(now);
                    return false;
                }
                return Run(db, TableStatements(), e);
            },
            &why))
        return true;
    *error = "the central database is not set up for this program's records (" + why +
             "): records wait in the journal; an administrator sets it up once with vexlon-cli "
             "records init-central --records-url URL and grants the station's login the role " +
             kStationRole;
    return false;
}

}  // namespace vexlon::records
