/*
 * Asks for what to export: a date-time range, CSV or JSON, and a target file. The caller reads
 * Filter, Format and File once exec returns Accepted. accept keeps the dialog open, with a
 * warning, while the file is empty or the range is empty or reversed. Browse only fills the file
 * field, offering a filter that matches the chosen format.
 */
#include "gui/export_records_dialog.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace vexlon::gui {

ExportRecordsDialog::ExportRecordsDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("ExportRecordsForm");
    setWindowTitle("Export Records");
    auto* form = new QFormLayout(this);
    // now is read once so both defaults come from the same moment. For example, at 14:07:25 From
    // is today 00:00:00, and Until adds 35 seconds and shows 14:08:00.
    const QDateTime now = QDateTime::currentDateTime();
    from_ = new QDateTimeEdit(QDateTime(now.date(), QTime(0, 0)));
    from_->setObjectName("ExportFrom");
    // The next full minute, so that the newest records are in the range.
    until_ = new QDateTimeEdit(now.addSecs(60 - now.time().second()));
    until_->setObjectName("ExportUntil");
    for (QDateTimeEdit* e : {from_, until_}) {
        e->setDisplayFormat("yyyy-MM-dd HH:mm:ss");
        e->setCalendarPopup(true);
    }
    form->addRow("From:", from_);
    form->addRow("Until:", until_);
    format_ = new QComboBox;
    format_->setObjectName("ExportFormat");
    // The order of the items matters: Format maps index 1 to JSON and any other index to CSV.
    format_->addItems({"CSV", "JSON"});
    form->addRow("Format:", format_);
    auto* fileRow = new QHBoxLayout;
    file_ = new QLineEdit;
    file_->setObjectName("ExportFile");
    auto* browse = new QPushButton(QString::fromUtf8("…"));
    browse->setObjectName("ExportBrowse");
    connect(browse, &QPushButton::clicked, this, &ExportRecordsDialog::Browse);
    fileRow->addWidget(file_);
    fileRow->addWidget(browse);
    form->addRow("File:", fileRow);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("BitBtnOK");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("BitBtnCancel");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
    setMinimumWidth(420);
}

// Both bounds become milliseconds since the epoch, taken from the date-times as the widgets hold
// them.
records::RecordFilter ExportRecordsDialog::Filter() const {
    records::RecordFilter f;
    f.sinceMs = from_->dateTime().toMSecsSinceEpoch();
    f.untilMs = until_->dateTime().toMSecsSinceEpoch();
    return f;
}

records::ExportFormat ExportRecordsDialog::Format() const {
    return format_->currentIndex() == 1 ? records::ExportFormat::Json : records::ExportFormat::Csv;
}

// The text is trimmed, so a name of spaces alone counts as empty in accept.
QString ExportRecordsDialog::File() const {
    return file_->text().trimmed();
}

// The save dialog starts at the current file text. Its filter follows the format chosen at the
// time Browse is clicked.
void ExportRecordsDialog::Browse() {
    const bool json = Format() == records::ExportFormat::Json;
    const QString chosen = QFileDialog::getSaveFileName(
        this, "Export Records", File(),
        json ? "JSON files (*.json);;All files (*)" : "CSV files (*.csv);;All files (*)");
    if (!chosen.isEmpty()) file_->setText(chosen);
}

// The OK button is wired to accept, so this check runs on OK. Returning without calling the base
// class keeps the dialog open. Equal bounds are refused, the same as a reversed range.
void ExportRecordsDialog::accept() {
    QString why;
    if (File().isEmpty())
        why = "Choose the file the records go to.";
    else if (until_->dateTime() <= from_->dateTime())
        why = "The range ends before it begins.";
    if (!why.isEmpty()) {
        QMessageBox::warning(this, "Export Records", why);
        return;
    }
    QDialog::accept();
}

}  // namespace vexlon::gui
