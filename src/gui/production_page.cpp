/*
 * Implements the production page. Records arrive through Take and wait in pending_ until the
 * single-shot redraw timer calls Flush. Flush counts them since the page opened and, when their
 * job matches, in the history tally, prepends them to the recent results, then calls Render to
 * update the chart and the per-channel table. Journal opens the journal lazily under a connection
 * name unique to the page; Open, LoadHistory, RefreshPace and ExportRecords all share that one
 * handle. RefreshPace reschedules itself through paceTimer_, and Flush brings that timer forward
 * after new records.
 */
#include "gui/production_page.h"

#include <QBarSet>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>

#include "channel/channel_hold.h"
#include "gui/export_records_dialog.h"
#include "gui/hold_setting_store.h"
#include "gui/recent_results_model.h"
#include "gui/records_settings_dialog.h"
#include "gui/window_records.h"
#include "host/host.h"
#include "recording/record_events.h"
#include "records/job_history.h"
#include "records/journal_store.h"
#include "records/record_file_export.h"
#include "records/record_query.h"

namespace vexlon::gui {

namespace {

// Two records belong to the same job only when part name, image digest, data digest and settings
// digest all match; a change in any one of them means another job.
bool SameJob(const RecordJob& a, const RecordJob& b) {
    return a.partName == b.partName && a.imageSha256 == b.imageSha256 &&
           a.dataSha256 == b.dataSha256 && a.settingsDigest == b.settingsDigest;
}

// A zero time means none and gives an empty cell; any other time is shown as local hours, minutes
// and seconds.
QString TimeText(std::int64_t ms) {
    return ms ? QDateTime::fromMSecsSinceEpoch(ms).toString("HH:mm:ss") : QString();
}

// Formats one decimal with a unit, so 12.34 gives "12.3 s"; no value gives an empty cell.
QString SecondsText(const std::optional<double>& s) {
    return s ? QString("%1 s").arg(*s, 0, 'f', 1) : QString();
}

}  // namespace

ProductionPage::ProductionPage(Host& host, WindowRecords& records, QWidget* parent)
    : QWidget(parent), host_(host), records_(records) {
    setObjectName("TabSheetProduction");
    // The page's address makes the connection name unique to each page, so two pages never share,
    // or remove, each other's QSqlDatabase connection.
    connection_ = QString("production-page-%1").arg(reinterpret_cast<quintptr>(this));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);
    column->addWidget(BuildTop());
    column->addWidget(BuildHold());
    auto* middle = new QHBoxLayout;
    middle->addWidget(BuildChart());
    // channels_ must exist before AddReleaseButtons, which puts a button into each row's Hold
    // cell.
    channels_ = BuildChannelTable();
    middle->addWidget(channels_, 1);
    AddReleaseButtons();
    column->addLayout(middle, 3);
    recent_ = new RecentResultsModel(this);
    auto* table = new QTableView;
    table->setObjectName("ProductionResults");
    table->setModel(recent_);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(20);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setColumnWidth(RecentResultsModel::Time, 150);
    table->setColumnWidth(RecentResultsModel::Channel, 56);
    table->setColumnWidth(RecentResultsModel::Device, 110);
    column->addWidget(table, 2);

    redraw_.setSingleShot(true);
    redraw_.setInterval(kRedrawMs);
    connect(&redraw_, &QTimer::timeout, this, &ProductionPage::Flush);
    paceTimer_.setSingleShot(true);
    connect(&paceTimer_, &QTimer::timeout, this, &ProductionPage::RefreshPace);
    // The first Render runs only once every widget it touches exists, and shows the empty tallies.
    Render();
}

ProductionPage::~ProductionPage() {
    // The handle is closed and dropped before removeDatabase, because Qt warns about removing a
    // connection that a QSqlDatabase still refers to.
    if (db_.isValid()) db_.close();
    db_ = {};
    QSqlDatabase::removeDatabase(connection_);
}

void ProductionPage::Take(const Record& record) {
    // A queue the redraw timer empties; should the event loop fall that far behind, the page
    // catches up at once rather than hold records without end.
    constexpr std::size_t kMaxPending = 1024;
    // For example, with 1024 records waiting, the 1025th first flushes all of them and then starts
    // a new queue.
    if (pending_.size() >= kMaxPending) Flush();
    pending_.push_back(record);
    // The timer is started only when it is idle, so a burst of records waits at most kRedrawMs
    // counted from its first record, not from its last.
    if (!redraw_.isActive()) redraw_.start();
}

// Opens the journal once and then keeps it open; when no journal is kept it fails with a message.
// error must not be null, since it is written on failure.
bool ProductionPage::Journal(QString* error) {
    if (db_.isOpen()) return true;
    if (!records_.Recording()) {
        *error = "no journal is kept";
        return false;
    }
    // A handle left over from a failed open still holds the connection name, so it is dropped and
    // removed before the name is added again.
    if (db_.isValid()) {
        db_ = {};
        QSqlDatabase::removeDatabase(connection_);
    }
    return records::OpenJournalForReading(db_, records_.JournalPath(), connection_, error);
}

void ProductionPage::Open() {
    QString error;
    recent_->Clear();
    std::vector<ResultRow> rows;
    // If the journal can't be read, the recent list stays empty and the error is not shown.
    if (Journal(&error))
        records::ForNewestRecords(
            db_, RecentResultsModel::kLimit,
            [&](const records::StoredRecord& r) { rows.push_back(ResultRow::From(r)); }, &error);
    recent_->Prepend(rows);
    ShowStatus();
    if (historyShown_) LoadHistory();
    Render();
    RefreshPace();
}

void ProductionPage::RefreshPace() {
    QString error;
    records::PaceReport pace;
    records::RecordFilter station;
    station.station = QString::fromStdString(host_.records.station);
    // ComputePace runs only when the journal opened. On failure, pace stays default-constructed
    // and the label shows the error instead.
    const bool read =
        Journal(&error) &&
        records::ComputePace(db_, station, QDateTime::currentMSecsSinceEpoch(), pace, &error);
    pace_->setText(read ? QString("Parts per hour: %1 in the last 15 minutes, %2 over the last "
                                  "8 hours")
                              .arg(pace.RecentPartsPerHour(), 0, 'f', 1)
                              .arg(pace.PartsPerHour(), 0, 'f', 1)
                        : "Parts per hour: " + error);
    for (int c = 1; c <= kMaxChannels; ++c) {
        // Pace is keyed by station and channel; a channel with no entry reads its times from an
        // empty SocketPace.
        const auto socket = pace.sockets.find({station.station, c});
        const records::SocketPace none;
        const records::SocketPace& s = socket != pace.sockets.end() ? socket->second : none;
        channels_->item(c - 1, Column::OpTime)->setText(SecondsText(s.MeanOperationSeconds()));
        channels_->item(c - 1, Column::Cycle)->setText(SecondsText(s.MeanCycleSeconds()));
    }
    // Only a successful read schedules the next one. After a failure the timer stays stopped until
    // Flush starts it again when records come in.
    if (read) paceTimer_.start(kPaceEveryMs);
}

void ProductionPage::ApplyHold() {
    const HoldSetting setting{holdOn_->isChecked(), holdAfter_->value()};
    // Without a runner the setting is never applied. In either case SyncHold then shows the
    // setting the host holds afterwards, so the widgets never drift from it.
    if (run_) run_([setting](Host& h) { ApplyHoldSetting(h, setting); });
    SyncHold();
}

void ProductionPage::SyncHold() {
    const HoldSetting& s = host_.hold.setting;
    // setChecked does not emit clicked, so the checkbox needs no blocker. setValue does emit
    // valueChanged, which would call ApplyHold again, hence the QSignalBlocker on the spin box.
    if (holdOn_->isChecked() != s.on) holdOn_->setChecked(s.on);
    if (holdAfter_->value() != s.after) {
        const QSignalBlocker quiet(holdAfter_);
        holdAfter_->setValue(s.after);
    }
    for (int c = 1; c <= kMaxChannels; ++c) {
        QPushButton* release = release_[static_cast<std::size_t>(c - 1)];
        // A Release button is enabled only while its channel is held.
        const bool held = IsHeld(host_, c);
        if (release->isEnabled() != held) release->setEnabled(held);
    }
}

void ProductionPage::ShowStatus() {
    QString text = "Not recorded";
    // trouble_ keeps the text last shown, so FollowRecords can cheaply tell whether it changed. A
    // trouble message takes priority over the recording state.
    trouble_ = records_.Trouble();
    if (!trouble_.isEmpty())
        text = trouble_;
    else if (records_.Recording())
        text = records_.Shipping() ? "Recorded in the journal, shipped to the central database"
                                   : "Recorded in the journal";
    status_->setText(text);
}

void ProductionPage::FollowRecords() {
    if (records_.Trouble() != trouble_) ShowStatus();
}

void ProductionPage::ShowHistory(bool history) {
    historyShown_ = history;
    // When called from outside with a new value, the combo's currentIndexChanged re-enters this
    // method once with the same value. When the combo itself is the caller, setCurrentIndex
    // changes nothing and emits no signal.
    scope_->setCurrentIndex(history ? 1 : 0);
    if (history) LoadHistory();
    Render();
}

void ProductionPage::LoadHistory() {
    history_.Clear();
    // The job of the current run, or the job as it stands when nothing has run yet.
    historyJob_ = host_.records.run.number != 0 ? host_.records.job : CurrentJob(host_);
    QString error;
    if (!Journal(&error)) {
        status_->setText("History: " + error);
        return;
    }
    // historyJob_ is set even when the journal fails, so Flush still adds matching records. A job
    // the journal doesn't know yet gives an empty history rather than an error.
    const auto job = records::FindJob(db_, *historyJob_, &error);
    if (job && !records::ReadJobTally(db_, *job, history_, &error)) {
        status_->setText("History: " + error);
        return;
    }
    status_->setText(QString::fromStdString("Job: " + historyJob_->partName));
}

void ProductionPage::Flush() {
    redraw_.stop();
    if (pending_.empty()) return;
    std::vector<ResultRow> rows;
    rows.reserve(pending_.size());
    bool otherJob = false;
    for (const Record& r : pending_) {
        sinceOpen_.Add(r);
        // Every record counts toward the since-open tally. Only records of the history's job enter
        // history_; any other record marks that the job has changed.
        if (historyJob_ && SameJob(r.job, *historyJob_))
            history_.Add(r);
        else
            otherJob = true;
        rows.push_back(ResultRow::From(r));
    }
    pending_.clear();
    recent_->Prepend(rows);
    // Brings the pace read forward to kPaceAfterRecordsMs unless it is already due sooner. With 40
    // s left the timer is restarted at 5 s; with 2 s left it is kept.
    if (!paceTimer_.isActive() || paceTimer_.remainingTime() > kPaceAfterRecordsMs)
        paceTimer_.start(kPaceAfterRecordsMs);
    // A new job: its history is read anew (the records just made are in the journal by now or
    // follow as the next ones come in).
    if (historyShown_ && otherJob) LoadHistory();
    Render();
}

void ProductionPage::Render() {
    recent_->SetDecimal(host_.form.ChkBoxSNDP.checked);
    const ProductionTally& t = Shown();
    // The axis top starts at 1, so an empty chart still has a range.
    std::int64_t top = 1;
    for (int c = 1; c <= kMaxChannels; ++c) {
        const ChannelTally& ch = t.Of(c);
        good_->replace(c - 1, static_cast<qreal>(ch.good));
        failed_->replace(c - 1, static_cast<qreal>(ch.Failed()));
        top = std::max({top, ch.good, ch.Failed()});
        const std::pair<int, QString> cells[] = {
            {Column::Parts, QString::number(ch.parts)},
            {Column::Good, QString::number(ch.good)},
            {Column::Failed, QString::number(ch.Failed())},
            {Column::Yield,
             ch.parts ? QString("%1 %").arg(ch.YieldPerAttempt(), 0, 'f', 1) : QString()},
            {Column::LastFailure, QString::fromStdString(ch.lastFailure)},
            {Column::At, TimeText(ch.lastFailureMs)}};
        for (const auto& [col, text] : cells) {
            QTableWidgetItem* item = channels_->item(c - 1, col);
            // Cells whose text is unchanged are skipped, so a redraw only touches what moved. The
            // At cell's tooltip carries the full date, and every other tooltip repeats the cell's
            // text.
            if (item->text() == text) continue;
            item->setText(text);
            item->setToolTip(col == Column::At ? QDateTime::fromMSecsSinceEpoch(ch.lastFailureMs)
                                                     .toString("yyyy-MM-dd HH:mm:ss")
                                               : text);
        }
        // At least four rows are shown, more when the host has more channels: ChannelCount 2 shows
        // Ch 1 to Ch 4, and ChannelCount 6 shows Ch 1 to Ch 6.
        channels_->setRowHidden(c - 1, c > std::max<int>(host_.ch.ChannelCount, 4));
    }
    // Adds about a fifth as headroom, rounded up through integer division: top 10 gives 10 + 2 =
    // 12, and top 1 gives 1 + 1 = 2.
    axis_->setRange(0, static_cast<qreal>(top + (top + 4) / 5));
}

void ProductionPage::ExportRecords() {
    ExportRecordsDialog dialog(window());
    if (dialog.exec() != QDialog::Accepted) return;
    QString error;
    qint64 count = 0;
    // A journal that won't open and an export that fails both end in a warning with the error and
    // no log line. On success, count holds the number of records written.
    if (!Journal(&error) ||
        !records::ExportRecordsToFile(db_, dialog.Filter(), dialog.Format(), dialog.File(), &count,
                                      &error, records_.Access())) {
        QMessageBox::warning(window(), "Export Records", "Records not exported: " + error);
        return;
    }
    host_.log.AddInfoLine(QString("%1 production record(s) exported to %2")
                              .arg(count)
                              .arg(dialog.File())
                              .toStdString());
}

void ProductionPage::EditRecordsSettings() {
    RecordsSettingsDialog dialog(records_.Settings(), records_.JournalPath(), window());
    if (dialog.exec() != QDialog::Accepted) return;
    QString error;
    if (!records_.Change(dialog.Settings(), &error))
        QMessageBox::warning(window(), "Records Settings", "Settings not kept: " + error);
    // The status is redrawn whether or not the new settings were kept.
    ShowStatus();
}

}  // namespace vexlon::gui
