// The main window: renders the core's MainForm model and forwards the operator's events to the
// core's handlers. It decides nothing itself.
#pragma once

#include <QMainWindow>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/command_table.h"
#include "host/host.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QSpinBox;
class QTabWidget;
class QWidget;

namespace vexlon::gui {

class HexGridModel;
class ProductionPage;
class WindowRecords;

class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    MainWindow(Host& host, std::vector<std::string> args, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Renders the whole model; cheap enough to run after every event.
    void SyncAll();
    // Renders what the 10-ms tick and the ports change: gauges, panels, port list.
    void SyncLive();
    // Runs a core handler, then renders its effects.
    void Run(const std::function<void(Host&)>& handler);
    // Exit, as the tool button and the menu item do it: the ports closed, then the window.
    void Exit();

    Host& host() { return host_; }
    // The first show has run (the window was shown once).
    bool FirstShowDone() const { return firstShowDone_; }
    // The 10-ms tick runs now.
    bool Ticking() const { return timer1_.isActive(); }
    ProductionPage& Production() { return *productionPage_; }
    WindowRecords& Records() { return *records_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void MoveFocusWhereTheCommandPutIt();
    // Starts the 10-ms tick unless it runs: it runs while a channel is busy, and once after
    // each port event to show what the event changed.
    void WakeTick();
    // Tells the serial numbers another station had already programmed, when no box is open.
    void ReportDuplicates();
    // The journal's state: the commands' gate, the page's status, and a box for a loss.
    void FollowRecords();
    void CentreOnScreen();
    void BuildToolBar();
    void BuildMenus();
    void BuildPages();
    void BuildChipGroup(QWidget* page);
    void BuildSettingsGroup(QWidget* page);
    void BuildPortGroup(QWidget* page);
    void BuildLogAndGauges(QWidget* page);
    void BuildStatusBar();
    QAction* AddMenuAction(QMenu* menu, const char* objectName, const QString& text,
                           const QKeySequence& shortcut, std::function<void(Host&)> handler);
    // A command's menu item: its name and shortcut come from the command table.
    QAction* AddCommandAction(QMenu* menu, CommandId id, const QString& text,
                              std::function<void(Host&)> handler);

    // Binders: create the widget, name it, keep it in sync with its model and route its events.
    QCheckBox* BindCheck(QWidget* parent, const char* name, const QString& caption, CheckBox& model,
                         const QRect& geometry, std::function<void(Host&)> onClick = {});
    QLineEdit* BindEdit(QWidget* parent, const char* name, Edit& model, const QRect& geometry,
                        std::function<void(Host&)> onChange = {});
    QSpinBox* BindSpin(QWidget* parent, const char* name, SpinEdit& model, const QRect& geometry);
    QGroupBox* BindRadioGroup(QWidget* parent, const char* name, const QString& title,
                              const QStringList& items, RadioGroup& model, const QRect& geometry,
                              std::function<void(Host&)> onClick = {});
    QLabel* BindLabel(QWidget* parent, const char* name, Label& model, const QRect& geometry);
    void AddLabel(QWidget* parent, const QString& text, const QRect& geometry);

    Host& host_;
    std::vector<std::string> args_;
    std::unique_ptr<WindowRecords> records_;
    ProductionPage* productionPage_ = nullptr;
    bool firstShowDone_ = false;
    // Device searches since the window opened: the holds are restored for the units of the
    // first, the start's own; a later search releases every channel.
    int searches_ = 0;
    bool syncing_ = false;
    bool tickAllowed_ = false;                      // from the end of the first show to the close
    std::vector<std::function<void()>> syncs_;      // everything
    std::vector<std::function<void()>> liveSyncs_;  // what ports and ticks change

    QTimer timer1_;  // 10 ms while a channel is busy: time-outs and gauges
    QTimer timer2_;  // 100 ms: device discovery after the first show
    // 250 ms: the journal's state, and what the central database found programmed twice
    QTimer duplicatesPoll_;
    std::string lossBox_;  // a loss of records not yet told in a box
    QTabWidget* viewPageCtrl_ = nullptr;
    QWidget* tabSheetEEP_ = nullptr;
    QPlainTextEdit* infoMemo_ = nullptr;
    HexGridModel* hexViewerModel_ = nullptr;
    HexGridModel* eepDataModel_ = nullptr;
    std::array<QProgressBar*, kMaxChannels> gauges_{};
    std::array<QLabel*, 4> statusPanels_{};
};

}  // namespace vexlon::gui
