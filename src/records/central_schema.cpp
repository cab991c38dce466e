#include "records/central_schema.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace vexlon::records {

bool EnsureCentralSchema(QSqlDatabase& db, QString* error) {
    static const QStringList kTables = {
        // "already exists" notices are no news.
        "SET client_min_messages = warning",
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
    };
    QSqlQuery q(db);
    for (const QString& sql : kTables) {
        if (!q.exec(sql)) {
            *error = q.lastError().text();
            return false;
        }
    }
    return true;
}

}  // namespace vexlon::records
