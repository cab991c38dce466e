/*
 * Adapts a HexGrid to Qt's model/view. The model reads the row count and cell text from the grid
 * only when the view asks. Refresh resets the view only when the grid's version has changed.
 * MakeHexGridView builds a read-only table with fixed sizes for the model.
 */
#include "gui/hex_grid_view.h"

#include <QFontDatabase>
#include <QHeaderView>

namespace vexlon::gui {

// The table is flat: only the invisible root has rows.
int HexGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(grid_.rowCount);
}

int HexGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : HexGrid::kColumns;
}

QVariant HexGridModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    const auto row = static_cast<std::size_t>(index.row());
    // Guards against the view asking for a row the grid no longer has, for example after the grid
    // shrank but before Refresh ran.
    if (row >= grid_.rowCount) return {};
    return QString::fromStdString(grid_.CellText(row, index.column()));
}

QVariant HexGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    return QString::fromStdString(HexGrid::HeaderText(section));
}

// shownVersion_ starts at ~0u, so the first call resets the view unless the grid's version happens
// to equal that value.
void HexGridModel::Refresh() {
    if (shownVersion_ == grid_.version) return;
    shownVersion_ = grid_.version;
    // Nothing is changed between begin and end because the data lives in the grid. The reset only
    // makes attached views read the row count and the cells again.
    beginResetModel();
    endResetModel();
}

QTableView* MakeHexGridView(HexGridModel* model, QWidget* parent) {
    auto* view = new QTableView(parent);
    view->setModel(model);
    view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    view->verticalHeader()->hide();
    // Fixed row heights keep the view instant for a quarter of a million rows.
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(18);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The widths cover column 0, columns 1 to 16 at 24 pixels each, and column 17.
    view->setColumnWidth(0, 84);
    for (int c = 1; c <= 16; ++c)
        view->setColumnWidth(c, 24);
    view->setColumnWidth(17, 130);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return view;
}

}  // namespace vexlon::gui
