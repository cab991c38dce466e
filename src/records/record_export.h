// Writing production records out as they are read: CSV (one header line, RFC 4180 quoting) or
// JSON (one array, one object a line), so a million records never sit in memory.
#pragma once

#include <QString>
#include <cstdio>
#include <optional>

#include "records/record_query.h"

namespace vexlon::records {

enum class ExportFormat { Csv, Json };

class RecordWriter {
  public:
    RecordWriter(std::FILE* out, ExportFormat format) : out_(out), format_(format) {}
    void Begin();
    void Write(const StoredRecord& record);
    void End();

  private:
    std::FILE* out_;
    ExportFormat format_;
    bool first_ = true;
};

// "2024-07-05T09:30:15.000Z"
QString UtcText(qint64 ms);
// A time given on the command line: ISO 8601 (local time without an offset), or a span before
// now such as "30m", "12h", "7d". Empty when it is neither.
std::optional<qint64> ParseTime(const QString& text, qint64 nowMs);

// The yield report as text lines: per channel, per unit, and the failures by message; then the
// pace of the parts, for the station and per socket.
QString YieldText(const YieldReport& report, const PaceReport& pace);
// The same as one JSON object, keys in lowerCamelCase; a mean without parts to take it from is
// null.
QString YieldJson(const YieldReport& report, const PaceReport& pace);

}  // namespace vexlon::records
