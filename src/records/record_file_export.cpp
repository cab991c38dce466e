#include "records/record_file_export.h"

#include <QFile>
#include <cstdio>
#include <memory>

namespace vexlon::records {

bool ExportRecordsToFile(QSqlDatabase& db, const RecordFilter& filter, ExportFormat format,
                         const QString& path, qint64* count, QString* error) {
    const QString part = path + ".part";
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(
        std::fopen(QFile::encodeName(part).constData(), "wb"), &std::fclose);
    if (!out) {
        *error = QString("%1: cannot be written").arg(path);
        return false;
    }
    *count = 0;
    RecordWriter writer(out.get(), format);
    writer.Begin();
    const bool read = ForEachRecord(
        db, filter,
        [&](const StoredRecord& r) {
            writer.Write(r);
            ++*count;
        },
        error);
    writer.End();
    const bool written = std::fflush(out.get()) == 0 && !std::ferror(out.get());
    if (std::fclose(out.release()) != 0 || !written || !read) {
        if (read) *error = QString("%1: cannot be written").arg(path);
        QFile::remove(part);
        return false;
    }
    QFile::remove(path);
    if (!QFile::rename(part, path)) {
        QFile::remove(part);
        *error = QString("%1: cannot be written").arg(path);
        return false;
    }
    return true;
}

}  // namespace vexlon::records
