/*
 * Holds the newest result rows for a table view, newest first in a deque, and turns both live
 * records and stored journal records into one row shape. Prepend puts a batch on top and trims the
 * tail back to kLimit, announcing each change through the model's insert and remove calls so
 * attached views stay in step. SetDecimal only signals the Serial column again, because data()
 * formats the serial on every read.
 */
#include "gui/recent_results_model.h"

#include <QBrush>
#include <QColor>
#include <QDateTime>
#include <algorithm>

namespace vexlon::gui {

// serialKnown needs the serial function on and a download time; a zero downloadedMs counts as not
// downloaded by this program.
ResultRow ResultRow::From(const Record& r) {
    return {r.endedMs,
            r.channel,
            QString::fromStdString(r.device),
            r.serialOn && r.downloadedMs != 0,
            static_cast<qint64>(r.serialStart),
            QString::fromUtf8(RecordResultName(r.result)),
            QString::fromStdString(r.message)};
}

ResultRow ResultRow::From(const records::StoredRecord& r) {
    return {r.endedMs,     r.channel, r.device, r.serialOn && r.downloadedMs != 0,
            r.serialStart, r.result,  r.message};
}

void RecentResultsModel::Prepend(const std::vector<ResultRow>& rows) {
    // Only the newest kLimit rows of a batch can survive, so a batch of 700 inserts only its last
    // 500 (positions 200 to 699) and never touches the first 200.
    const int n = std::min<int>(static_cast<int>(rows.size()), kLimit);
    if (n == 0) return;
    beginInsertRows({}, 0, n - 1);
    // Pushing each row to the front, oldest to newest, leaves the batch's newest row at row 0.
    for (auto r = rows.end() - n; r != rows.end(); ++r)
        rows_.push_front(*r);
    endInsertRows();
    // The trim follows the announced insert; for example 480 held plus 50 new gives 530, and rows
    // 500 to 529 are then removed.
    if (rows_.size() > kLimit) {
        beginRemoveRows({}, kLimit, static_cast<int>(rows_.size()) - 1);
        rows_.resize(kLimit);
        endRemoveRows();
    }
}

void RecentResultsModel::SetDecimal(bool decimal) {
    if (decimal == decimal_) return;
    decimal_ = decimal;
    if (!rows_.empty())
        emit dataChanged(index(0, Serial), index(rowCount() - 1, Serial), {Qt::DisplayRole});
}

void RecentResultsModel::Clear() {
    beginResetModel();
    rows_.clear();
    endResetModel();
}

int RecentResultsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int RecentResultsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant RecentResultsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const ResultRow& r = Row(index.row());
    // Any row whose result text is not exactly ok is drawn red in every column, before the role
    // check below.
    if (role == Qt::ForegroundRole && r.result != "ok") return QBrush(QColor(0xd0, 0x20, 0x20));
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
        case Time:
            return QDateTime::fromMSecsSinceEpoch(r.endedMs).toString("yyyy-MM-dd HH:mm:ss");
        case Channel:
            return r.channel;
        case Device:
            return r.device;
        case Serial:
            if (!r.serialKnown) return QString();
            // Hexadecimal is zero-padded to eight digits and uppercased, so 255 shows as 000000FF;
            // in decimal it shows as 255.
            return decimal_ ? QString::number(r.serial)
                            : QString("%1").arg(r.serial, 8, 16, QChar('0')).toUpper();
        case Result:
            return r.result;
        case Message:
            return r.message;
        default:
            return {};
    }
}

QVariant RecentResultsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role == Qt::ToolTipRole && orientation == Qt::Horizontal && section == Serial)
        return QString(
            "The serial-number start value of the configuration last downloaded to "
            "the unit; the unit numbers its parts from it");
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    // The unit numbers its parts from the start value it was given; the host never learns a
    // part's own number, so the column says what it knows.
    static const char* const kTitles[kColumns] = {"Time",         "Channel", "Device",
                                                  "Serial start", "Result",  "Message"};
    return section >= 0 && section < kColumns ? QString(kTitles[section]) : QVariant();
}

}  // namespace vexlon::gui
