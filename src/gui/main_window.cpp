#include "gui/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "app/commands.h"
#include "app/startup.h"
#include "channel/dispatch.h"
#include "gui/hex_grid_view.h"
#include "gui/production_page.h"
#include "gui/window_records.h"
#include "recording/serial_duplicates.h"

namespace vexlon::gui {

MainWindow::MainWindow(Host& host, std::vector<std::string> args, QWidget* parent)
    : QMainWindow(parent),
      host_(host),
      args_(std::move(args)),
      records_(std::make_unique<WindowRecords>(host)) {
    setObjectName("VexlonMGxPrg");
    setWindowTitle("Vexlon200RNQ Programmer Wizard");
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    auto* central = new QWidget(this);
    // The client area is 805 x 571 below the menu: tool bar and pages here, the status bar below.
    central->setFixedSize(805, 571 - 20);
    setCentralWidget(central);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    BuildMenus();
    BuildToolBar();
    BuildPages();
    BuildStatusBar();
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    host_.log.onChange = [this](int index, const std::string& line) {
        if (index < 0)
            infoMemo_->clear();
        else {
            // Each line of the log is a block of the memo, the empty ones too: appending to an
            // empty memo would put the second line into the first one's empty block.
            // The memo shows as many of the newest lines as the log keeps in memory; the files
            // hold them all.
            const int kept = static_cast<int>(host_.log.KeptLines());
            if (infoMemo_->maximumBlockCount() != kept) infoMemo_->setMaximumBlockCount(kept);
            QTextCursor end(infoMemo_->document());
            end.movePosition(QTextCursor::End);
            if (index > 0) end.insertBlock();
            end.insertText(QString::fromStdString(line));
            // The newest line stays in view, as the operator watches the runs.
            infoMemo_->verticalScrollBar()->setValue(infoMemo_->verticalScrollBar()->maximum());
        }
    };

    timer1_.setObjectName("Timer1");
    timer1_.setInterval(10);
    connect(&timer1_, &QTimer::timeout, this, [this] {
        Timer1Timer(host_);
        SyncLive();
        // At rest the tick would only draw what has not changed, a hundred times a second.
        if (!TickNeeded(host_)) timer1_.stop();
    });
    host_.onChannelActivity = [this] { WakeTick(); };
    timer2_.setObjectName("Timer2");
    timer2_.setInterval(100);
    connect(&timer2_, &QTimer::timeout, this, [this] {
        timer2_.stop();
        Run([](Host& h) { Timer2Timer(h); });
    });
    duplicatesPoll_.setObjectName("DuplicatesPoll");
    duplicatesPoll_.setInterval(250);
    connect(&duplicatesPoll_, &QTimer::timeout, this, [this] {
        FollowRecords();
        ReportDuplicates();
    });
    // The page takes each record as it is made; its redraw waits for the page's own timer.
    host_.records.watched = true;
    host_.events.Subscribe(ChannelEvents::kTally,
                           [this, page = productionPage_](const ChannelEvent& e) {
                               if (e.kind == EventKind::RecordKept) page->Take(*e.record);
                               if (e.kind == EventKind::SearchStarted) ++searches_;
                               // The journal is read after the event, not in the middle of the
                               // unit's reply.
                               if (e.kind == EventKind::UnitFound && searches_ == 1)
                                   QMetaObject::invokeMethod(
                                       this,
                                       [this, channel = e.channel] {
                                           records_->RestoreHold(channel);
                                           SyncAll();
                                       },
                                       Qt::QueuedConnection);
                           });
    productionPage_->SetRunner([this](const std::function<void(Host&)>& h) { Run(h); });
    liveSyncs_.push_back([this] { productionPage_->SyncHold(); });
    qApp->installEventFilter(this);
}

MainWindow::~MainWindow() {
    qApp->removeEventFilter(this);
    host_.onChannelActivity = nullptr;
    host_.log.onChange = nullptr;
    host_.events.Unsubscribe(ChannelEvents::kTally);
    host_.records.watched = false;
    records_->Stop();
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (firstShowDone_) return;
    firstShowDone_ = true;
    Run([this](Host& h) { FormShow(h, args_); });
    // The records start in the start folder, before any command can make one.
    records_->StartFromSettings();
    // The project the start loaded may be a job the records know further on.
    records_->ContinueSerialNumbers();
    productionPage_->Open();
    SyncAll();
    // The first show event comes before the desktop maps the window, so it appears where it
    // belongs, placed with the size the texts of the first show gave it.
    CentreOnScreen();
    tickAllowed_ = true;
    WakeTick();
    if (host_.discoveryPending) timer2_.start();
    duplicatesPoll_.start();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    tickAllowed_ = false;
    timer1_.stop();
    timer2_.stop();
    duplicatesPoll_.stop();
    FormClose(host_);
    records_->Stop();
    event->accept();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // Key preview: Space and Enter typed anywhere in the main window run Auto, and the key still
    // reaches the focused control.
    if (event->type() == QEvent::KeyPress && QApplication::activeWindow() == this &&
        watched == QApplication::focusWidget()) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (!key->isAutoRepeat() && (key->key() == Qt::Key_Space || key->key() == Qt::Key_Return ||
                                     key->key() == Qt::Key_Enter)) {
            const char c = key->key() == Qt::Key_Space ? ' ' : '\r';
            Run([c](Host& h) { FormKeyPress(h, c); });
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::Run(const std::function<void(Host&)>& handler) {
    handler(host_);
    if (TickNeeded(host_)) WakeTick();
    // Any handler may have loaded a project, a part or a file, or switched serial numbers on.
    records_->ContinueSerialNumbers();
    SyncAll();
}

void MainWindow::WakeTick() {
    // A running tick keeps its pace: restarting it would put off the next tick of every busy
    // channel, and a steady stream of port events would hold it off altogether.
    if (tickAllowed_ && !timer1_.isActive()) timer1_.start();
}

void MainWindow::ReportDuplicates() {
    // The box waits for the one open (a verify mismatch, a question): the duplicates stay with
    // the forwarder until then.
    if (QApplication::activeModalWidget()) return;
    // One box for a run, however the forwarder cut its records into batches: what is found is
    // told once the run has ended and its records have all been checked centrally.
    for (int c = 1; c <= host_.ch.ChannelCount; ++c)
        if (host_.ch[c].Busy) return;
    if (const std::vector<std::uint32_t> unchecked = records_->TakeUnchecked(); !unchecked.empty())
        Run([&unchecked](Host& h) { ReportUncheckedSerials(h, unchecked); });
    if (!records_->DuplicatesSettled()) return;
    std::vector<SerialDuplicate> found = records_->TakeDuplicates();
    if (found.empty()) return;
    Run([&found](Host& h) { ReportSerialDuplicates(h, found); });
}

void MainWindow::FollowRecords() {
    const std::string refusal = host_.records.refusal;
    std::string loss = records_->Watch();
    if (!loss.empty()) lossBox_ = std::move(loss);
    productionPage_->FollowRecords();
    if (host_.records.refusal != refusal) SyncAll();
    // The box waits for the one open, as the duplicates' box does.
    if (lossBox_.empty() || QApplication::activeModalWidget()) return;
    const std::string text = std::exchange(lossBox_, {});
    Run([&text](Host& h) { h.dialogs().MessageBox(text, BoxIcon::Warning, BoxButtons::Ok); });
}

void MainWindow::SyncAll() {
    if (syncing_) return;
    syncing_ = true;
    for (auto& sync : syncs_)
        sync();
    for (auto& sync : liveSyncs_)
        sync();
    syncing_ = false;
    MoveFocusWhereTheCommandPutIt();
}

void MainWindow::MoveFocusWhereTheCommandPutIt() {
    // The focus step of a command names the control that takes the keyboard: the control
    // clicked before must not keep it, or the Space that follows a shortcut would click it
    // again. The request is carried out once, so that the operator can move on from there.
    if (host_.form.activeControl.empty()) return;
    const QString name = QString::fromStdString(std::exchange(host_.form.activeControl, {}));
    if (auto* target = findChild<QWidget*>(name)) target->setFocus(Qt::OtherFocusReason);
}

void MainWindow::CentreOnScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    QRect placed = frameGeometry();
    placed.moveCenter(area.center());
    // A screen smaller than the window keeps the caption and the menu in reach.
    move(std::max(placed.left(), area.left()), std::max(placed.top(), area.top()));
}

void MainWindow::SyncLive() {
    if (syncing_) return;
    syncing_ = true;
    for (auto& sync : liveSyncs_)
        sync();
    syncing_ = false;
}

}  // namespace vexlon::gui
