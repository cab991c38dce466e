// The production page's widgets: the scope and the buttons on top, the chart beside the
// per-channel numbers, the newest results below.
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QValueAxis>

#include "channel/channel_hold.h"
#include "gui/production_page.h"
#include "gui/recent_results_model.h"
#include "host/host.h"

namespace vexlon::gui {

// Index 1 of the scope combo stands for the job's whole history, the mapping that ShowHistory's
// own setCurrentIndex relies on.
QWidget* ProductionPage::BuildTop() {
    auto* top = new QWidget;
    auto* row = new QHBoxLayout(top);
    row->setContentsMargins(0, 0, 0, 0);
    scope_ = new QComboBox;
    scope_->setObjectName("ProductionScope");
    scope_->addItems({"Since the window opened", "The job's whole history"});
    connect(scope_, &QComboBox::currentIndexChanged, this, [this](int i) { ShowHistory(i == 1); });
    row->addWidget(scope_);
    status_ = new QLabel;
    status_->setObjectName("ProductionStatus");
    row->addWidget(status_, 1);
    auto* exportButton = new QPushButton(QString::fromUtf8("Export…"));
    exportButton->setObjectName("ProductionExport");
    connect(exportButton, &QPushButton::clicked, this, &ProductionPage::ExportRecords);
    row->addWidget(exportButton);
    auto* settings = new QPushButton(QString::fromUtf8("Records Settings…"));
    settings->setObjectName("ProductionRecordsSettings");
    connect(settings, &QPushButton::clicked, this, &ProductionPage::EditRecordsSettings);
    row->addWidget(settings);
    return top;
}

// The spin box gets its range and default value before valueChanged is connected, so building the
// page applies no hold setting.
QWidget* ProductionPage::BuildHold() {
    auto* hold = new QWidget;
    auto* row = new QHBoxLayout(hold);
    row->setContentsMargins(0, 0, 0, 0);
    holdOn_ = new QCheckBox("Hold a channel after");
    holdOn_->setObjectName("HoldOn");
    holdAfter_ = new QSpinBox;
    holdAfter_->setObjectName("HoldAfter");
    holdAfter_->setRange(kHoldAfterMin, kHoldAfterMax);
    holdAfter_->setValue(kHoldAfterDefault);
    // clicked fires only on the user's clicks, not on the setChecked in SyncHold, so syncing the
    // box never calls ApplyHold again.
    connect(holdOn_, &QCheckBox::clicked, this, &ProductionPage::ApplyHold);
    connect(holdAfter_, &QSpinBox::valueChanged, this, &ProductionPage::ApplyHold);
    row->addWidget(holdOn_);
    row->addWidget(holdAfter_);
    row->addWidget(new QLabel("failed parts in a row"));
    row->addStretch(1);
    pace_ = new QLabel;
    pace_->setObjectName("ProductionPace");
    pace_->setToolTip(
        "Parts of this station: those of the last 15 minutes times 4, and those of the last 8 "
        "hours over 8 hours");
    row->addWidget(pace_);
    return hold;
}

// Requires channels_ to be built already. The buttons start disabled and SyncHold enables those of
// held channels. After a release, SyncHold runs at once so the button follows the host's state.
void ProductionPage::AddReleaseButtons() {
    for (int c = 1; c <= kMaxChannels; ++c) {
        auto* release = new QPushButton("Release");
        release->setObjectName(QString("Release%1").arg(c));
        release->setEnabled(false);
        connect(release, &QPushButton::clicked, this, [this, c] {
            if (run_) run_([c](Host& h) { ReleaseChannel(h, c); });
            SyncHold();
        });
        channels_->setCellWidget(c - 1, Column::Hold, release);
        release_[static_cast<std::size_t>(c - 1)] = release;
    }
}

// Each bar set gets one zero per channel up front, because Render only replaces the value at index
// channel - 1, and replace needs that index to exist.
QWidget* ProductionPage::BuildChart() {
    good_ = new QBarSet("Good");
    good_->setColor(QColor(0x30, 0xa0, 0x40));
    failed_ = new QBarSet("Failed");
    failed_->setColor(QColor(0xd0, 0x20, 0x20));
    for (int c = 1; c <= kMaxChannels; ++c) {
        good_->append(0);
        failed_->append(0);
    }
    auto* series = new QBarSeries;
    series->append(good_);
    series->append(failed_);
    auto* chart = new QChart;
    chart->addSeries(series);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setMargins(QMargins(2, 2, 2, 2));
    chart->setBackgroundRoundness(0);
    auto* channels = new QBarCategoryAxis;
    for (int c = 1; c <= kMaxChannels; ++c)
        channels->append(QString::number(c));
    chart->addAxis(channels, Qt::AlignBottom);
    series->attachAxis(channels);
    axis_ = new QValueAxis;
    axis_->setLabelFormat("%d");
    // The value axis starts at 0..1; every Render sets it again from the largest count.
    axis_->setRange(0, 1);
    chart->addAxis(axis_, Qt::AlignLeft);
    series->attachAxis(axis_);
    auto* view = new QChartView(chart);
    view->setObjectName("ProductionChart");
    view->setRenderHint(QPainter::Antialiasing);
    view->setFixedWidth(250);
    return view;
}

QTableWidget* ProductionPage::BuildChannelTable() {
    // The table has one row per channel, kMaxChannels in all; Render hides the rows beyond those
    // in use.
    auto* table = new QTableWidget(kMaxChannels, Column::Count);
    table->setObjectName("ProductionChannels");
    table->setHorizontalHeaderLabels(
        {"Parts", "Good", "Failed", "Yield", "Op time", "Cycle", "Last failure", "At", "Hold"});
    QStringList rows;
    for (int c = 1; c <= kMaxChannels; ++c)
        rows << QString("Ch %1").arg(c);
    table->setVerticalHeaderLabels(rows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->setDefaultSectionSize(22);
    // Every cell except Hold gets an item, so item() in Render and RefreshPace never returns null;
    // the Hold cell holds a button widget instead.
    for (int r = 0; r < kMaxChannels; ++r)
        for (int c = 0; c < Column::Count; ++c)
            if (c != Column::Hold) table->setItem(r, c, new QTableWidgetItem);
    table->horizontalHeaderItem(Column::Yield)
        ->setToolTip("Yield per attempt: good parts over attempts");
    table->horizontalHeaderItem(Column::OpTime)
        ->setToolTip("Mean operation time of the last 8 hours' parts: start to end");
    table->horizontalHeaderItem(Column::Cycle)
        ->setToolTip(
            "Mean cycle time of the last 8 hours: end to end of consecutive parts, spans over 10 "
            "minutes left out");
    // Nine widths, one per column in Column order. The header labels above follow the same order,
    // and both must change together with Column.
    const int widths[Column::Count] = {36, 36, 40, 60, 50, 48, 100, 62, 56};
    for (int c = 0; c < Column::Count; ++c)
        table->setColumnWidth(c, widths[c]);
    return table;
}

}  // namespace vexlon::gui
