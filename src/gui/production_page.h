// The page "Production": good and failed parts per channel as a bar chart and as numbers (parts,
// good, failed, yield per attempt, the last failure), since the window opened or for the job's
// whole history in the journal, and the newest results. Records reach it as they are made, through
// the channel events (each record the records keep); it redraws at most every 200 ms, never once
// per record, so the serial traffic never waits for it. The numbers are the core's ProductionTally;
// this page renders it. Beside them, the station's pace of the last 8 hours, read from the
// journal through the query of `vexlon-cli yield`: parts per hour then and in the last 15
// minutes, and per channel the mean operation and cycle times.
#pragma once

#include <QSqlDatabase>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "core/record.h"
#include "recording/production_tally.h"

class QBarSet;
class QCheckBox;
class QComboBox;
class QPushButton;
class QSpinBox;
class QLabel;
class QTableWidget;
class QValueAxis;

namespace vexlon {
struct Host;
}

namespace vexlon::gui {

class RecentResultsModel;
class WindowRecords;

class ProductionPage : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kRedrawMs = 200;
    // The pace is read from the journal this long after records came in (the journal's writer
    // has them by then), and again this often, as the last 15 minutes move on.
    static constexpr int kPaceAfterRecordsMs = 5000;
    static constexpr int kPaceEveryMs = 60000;
    // The columns of the per-channel numbers.
    struct Column {
        enum : int { Parts, Good, Failed, Yield, OpTime, Cycle, LastFailure, At, Hold, Count };
    };

    ProductionPage(Host& host, WindowRecords& records, QWidget* parent = nullptr);
    ~ProductionPage() override;

    // A record as it is made: counted at the next redraw.
    void Take(const Record& record);
    // Reads the journal's newest results; once the journal is there, before any record.
    void Open();
    // The job's whole history from the journal (true) or what the window made since it opened
    // (false).
    void ShowHistory(bool history);
    bool HistoryShown() const { return historyShown_; }
    // The numbers the page shows now.
    const ProductionTally& Shown() const { return historyShown_ ? history_ : sinceOpen_; }
    RecentResultsModel& Recent() { return *recent_; }
    // Draws what has come in now, without waiting for the redraw timer.
    void Flush();
    // Reads the station's pace from the journal now.
    void RefreshPace();

    void ExportRecords();
    void EditRecordsSettings();

    // How the page runs a core handler and renders its effects (the window's Run).
    using Runner = std::function<void(const std::function<void(Host&)>&)>;
    void SetRunner(Runner run) { run_ = std::move(run); }
    // Shows the hold setting and which channels are held; cheap when nothing changed.
    void SyncHold();
    // Shows in the status what keeps records from the journal, or that they are kept again;
    // cheap when nothing changed.
    void FollowRecords();

  private:
    QWidget* BuildTop();
    QWidget* BuildHold();
    void AddReleaseButtons();
    void ApplyHold();
    QWidget* BuildChart();
    QTableWidget* BuildChannelTable();
    bool Journal(QString* error);
    void LoadHistory();
    void ShowStatus();
    void Render();

    Host& host_;
    WindowRecords& records_;
    QTimer redraw_;
    QTimer paceTimer_;
    std::vector<Record> pending_;
    ProductionTally sinceOpen_;
    ProductionTally history_;
    std::optional<RecordJob> historyJob_;
    bool historyShown_ = false;
    QString trouble_;  // of the journal, as the status shows it
    QString connection_;
    QSqlDatabase db_;

    QComboBox* scope_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* pace_ = nullptr;
    QBarSet* good_ = nullptr;
    QBarSet* failed_ = nullptr;
    QValueAxis* axis_ = nullptr;
    QTableWidget* channels_ = nullptr;
    RecentResultsModel* recent_ = nullptr;
    Runner run_;
    QCheckBox* holdOn_ = nullptr;
    QSpinBox* holdAfter_ = nullptr;
    std::array<QPushButton*, kMaxChannels> release_{};
};

}  // namespace vexlon::gui
