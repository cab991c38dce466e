// A table view over a HexGrid model: rows are formatted only when the view asks for them, so
// the whole 4-MB image shows at once.
#pragma once

#include <QAbstractTableModel>
#include <QTableView>

#include "core/hex_grid.h"

namespace vexlon::gui {

class HexGridModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit HexGridModel(const HexGrid& grid, QObject* parent = nullptr)
        : QAbstractTableModel(parent), grid_(grid) {}
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Resets the view when the grid changed since the last call.
    void Refresh();

  private:
    const HexGrid& grid_;
    unsigned shownVersion_ = ~0u;
};

// The grid view with the widths of the original layout: address 70, bytes narrow, text 130.
QTableView* MakeHexGridView(HexGridModel* model, QWidget* parent);

}  // namespace vexlon::gui
