#include "records/record_file_export.h"

#include <string>

#include "core/atomic_file.h"

namespace vexlon::records {

bool ExportRecordsToFile(QSqlDatabase& db, const RecordFilter& filter, ExportFormat format,
                         const QString& path, qint64* count, QString* error,
                         const FileAccess& access) {
    *count = 0;
    QString readError;
    bool read = true;
    // The old export stays in place until the new one is whole: an export that fails midway
    // (a full disk, the journal unreadable) leaves the operator the file they had.
    const FileContents write = [&](std::FILE* out, std::string* why) {
        RecordWriter writer(out, format);
        writer.Begin();
        read = ForEachRecord(
            db, filter,
            [&](const StoredRecord& r) {
                writer.Write(r);
                ++*count;
            },
            &readError);
        writer.End();
        if (!read) *why = readError.toStdString();
        return read && !std::ferror(out);
    };
    std::string why;
    if (SaveFileAtomically(path.toStdString(), write, &why, access)) return true;
    *error = read ? QString("%1: cannot be written").arg(path) : readError;
    return false;
}

}  // namespace vexlon::records
