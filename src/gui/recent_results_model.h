// The newest results for the production page's table, newest first: the journal's newest at
// opening, then each record as it is made. At most kLimit rows are held; older ones drop off.
#pragma once

#include <QAbstractTableModel>
#include <deque>
#include <vector>

#include "core/record.h"
#include "records/record_query.h"

namespace vexlon::gui {

struct ResultRow {
    qint64 endedMs = 0;
    int channel = 0;
    QString device;
    // The serial-number start of the configuration last downloaded to the unit; not known when
    // this program had not downloaded to it or the function was off.
    bool serialKnown = false;
    qint64 serial = 0;
    QString result;
    QString message;

    static ResultRow From(const Record& record);
    static ResultRow From(const records::StoredRecord& record);
};

class RecentResultsModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    static constexpr int kLimit = 500;
    enum Column { Time, Channel, Device, Serial, Result, Message, kColumns };

    using QAbstractTableModel::QAbstractTableModel;

    // Puts the rows (oldest first) on top of the table.
    void Prepend(const std::vector<ResultRow>& rows);
    void Clear();
    // Serial values in decimal (the serial-number decimal display setting) or hexadecimal.
    void SetDecimal(bool decimal);
    const ResultRow& Row(int row) const { return rows_[static_cast<std::size_t>(row)]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    bool decimal_ = false;
    std::deque<ResultRow> rows_;  // newest first
};

}  // namespace vexlon::gui
