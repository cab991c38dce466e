/*
 * Builds a form over a records settings value: the choice of the local journal or a central
 * database, the address, the required flag, the sharing group, the station name, serial
 * continuation and the serial space. The constructor fills the widgets from the given settings,
 * and Settings() reads them back with the text trimmed. accept() checks the central address, the
 * serial space name and the group, and stays open with a warning when any check fails. So
 * Settings() read after an accepted dialog holds values that passed those checks.
 */
#include "gui/records_settings_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/file_access.h"
#include "records/records_url.h"
#include "records/station_records.h"

namespace vexlon::gui {

RecordsSettingsDialog::RecordsSettingsDialog(const RecordsSettings& settings,
                                             const QString& journalPath, QWidget* parent)
    : QDialog(parent) {
    setObjectName("RecordsSettingsForm");
    setWindowTitle("Records Settings");
    auto* column = new QVBoxLayout(this);
    auto* where = new QLabel(QString("The records are kept in the journal %1.").arg(journalPath));
    where->setWordWrap(true);
    column->addWidget(where);
    local_ = new QRadioButton("The journal file only");
    local_->setObjectName("RecordsLocal");
    central_ = new QRadioButton("The journal, shipped to a central PostgreSQL database:");
    central_->setObjectName("RecordsCentral");
    url_ = new QLineEdit(QString::fromStdString(settings.url));
    url_->setObjectName("RecordsUrl");
    url_->setPlaceholderText("postgresql://USER@HOST[:PORT]/DB?sslmode=verify-full");
    auto* password = new QLabel(
        "The password comes from ~/.pgpass, or the file PGPASSFILE names; it is never asked for "
        "or kept, and an address that carries one is refused.");
    password->setWordWrap(true);
    required_ = new QCheckBox("Records are required: program nothing when they cannot be kept");
    required_->setObjectName("RecordsRequired");
    required_->setChecked(settings.required);
    auto* groupLabel =
        new QLabel("Share the journal and exports with the group (empty: this user's alone):");
    groupLabel->setWordWrap(true);
    group_ = new QLineEdit(QString::fromStdString(settings.group));
    group_->setObjectName("RecordsGroup");
    group_->setPlaceholderText("for example vexlon");
    auto* stationLabel = new QLabel("Station name in the records (empty: this computer's name):");
    station_ = new QLineEdit(QString::fromStdString(settings.station));
    station_->setObjectName("RecordsStation");
    // The placeholder shows the name that an empty station field stands for.
    station_->setPlaceholderText(QString::fromStdString(records::DefaultStationName()));
    stationLabel->setBuddy(station_);
    continueSerials_ = new QCheckBox(
        "Continue serial numbers from the records when a job is loaded with an older start value");
    continueSerials_->setObjectName("RecordsContinueSerials");
    continueSerials_->setChecked(settings.continueSerials);
    auto* spaceLabel = new QLabel(
        "Serial space the parts are numbered in (empty: the project file's name; give stations "
        "that load one job from differently named files the same name):");
    spaceLabel->setWordWrap(true);
    space_ = new QLineEdit(QString::fromStdString(settings.serialSpace));
    space_->setObjectName("RecordsSerialSpace");
    space_->setPlaceholderText("the project file's name");
    spaceLabel->setBuddy(space_);
    (settings.url.empty() ? local_ : central_)->setChecked(true);
    url_->setEnabled(!settings.url.empty());
    // The address field follows the central button both ways: the two radio buttons end up as
    // siblings in the dialog, so checking one unchecks the other and emits toggled.
    connect(central_, &QRadioButton::toggled, url_, &QLineEdit::setEnabled);
    // The widgets are created without a parent; adding them to the layout reparents them to the
    // dialog, which then deletes them with itself.
    for (QWidget* w : {static_cast<QWidget*>(local_), static_cast<QWidget*>(central_),
                       static_cast<QWidget*>(url_), static_cast<QWidget*>(password),
                       static_cast<QWidget*>(required_), static_cast<QWidget*>(groupLabel),
                       static_cast<QWidget*>(group_), static_cast<QWidget*>(stationLabel),
                       static_cast<QWidget*>(station_), static_cast<QWidget*>(continueSerials_),
                       static_cast<QWidget*>(spaceLabel), static_cast<QWidget*>(space_)})
        column->addWidget(w);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("BitBtnOK");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("BitBtnCancel");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
    setMinimumWidth(440);
}

RecordsSettings RecordsSettingsDialog::Settings() const {
    RecordsSettings s;
    // With local chosen the address is left empty, and that is what selects local on the next
    // opening, so any typed address is dropped.
    if (central_->isChecked()) s.url = url_->text().trimmed().toStdString();
    s.required = required_->isChecked();
    s.group = group_->text().trimmed().toStdString();
    s.station = station_->text().trimmed().toStdString();
    s.continueSerials = continueSerials_->isChecked();
    s.serialSpace = space_->text().trimmed().toStdString();
    return s;
}

void RecordsSettingsDialog::accept() {
    if (central_->isChecked()) {
        records::RecordsUrl url;
        QString why;
        // Only a central address is parsed. The parsed value is thrown away here; the call is used
        // for its verdict and its reason text.
        if (!records::ParseRecordsUrl(url_->text().trimmed(), url, &why)) {
            QMessageBox::warning(this, "Records Settings", why);
            return;
        }
    }
    // The serial space name is checked even when it is empty; any non-empty problem text blocks
    // closing.
    if (const std::string bad = SerialSpaceNameProblem(space_->text().trimmed().toStdString());
        !bad.empty()) {
        QMessageBox::warning(this, "Records Settings", QString::fromStdString(bad));
        return;
    }
    FileAccess access;
    std::string why;
    // The group is resolved here only to check it; the access is discarded, and WindowRecords
    // resolves it again when the records start.
    if (!FileAccessForGroup(group_->text().trimmed().toStdString(), access, &why)) {
        QMessageBox::warning(this, "Records Settings", QString::fromStdString(why));
        return;
    }
    // Every failed check returns before this point, so the dialog stays open for the operator to
    // correct the field.
    QDialog::accept();
}

}  // namespace vexlon::gui
