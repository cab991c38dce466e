// "Export…" of the production page: a time range, a format and a file. The records are
// written by the same writer as `vexlon-cli records`.
#pragma once

#include <QDialog>

#include "records/record_export.h"
#include "records/record_query.h"

class QComboBox;
class QDateTimeEdit;
class QLineEdit;

namespace vexlon::gui {

class ExportRecordsDialog : public QDialog {
    Q_OBJECT
  public:
    explicit ExportRecordsDialog(QWidget* parent);

    // Records that ended at or after From and before Until.
    records::RecordFilter Filter() const;
    records::ExportFormat Format() const;
    QString File() const;

    void accept() override;

  private:
    void Browse();

    QDateTimeEdit* from_;
    QDateTimeEdit* until_;
    QComboBox* format_;
    QLineEdit* file_;
};

}  // namespace vexlon::gui
