// Where the production records go and whether they are required: the journal file alone, or
// the journal shipped to a central PostgreSQL database. The address is checked before the
// dialog closes; a password is never asked for nor kept.
#pragma once

#include <QDialog>

#include "app/records_settings.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace vexlon::gui {

class RecordsSettingsDialog : public QDialog {
    Q_OBJECT
  public:
    RecordsSettingsDialog(const RecordsSettings& settings, const QString& journalPath,
                          QWidget* parent);
    RecordsSettings Settings() const;

    void accept() override;

  private:
    QRadioButton* local_;
    QRadioButton* central_;
    QLineEdit* url_;
    QCheckBox* required_;
    QCheckBox* continueSerials_ = nullptr;
    QLineEdit* space_ = nullptr;
    QLineEdit* group_;
    QLineEdit* station_;
};

}  // namespace vexlon::gui
