// The main window's widgets, laid out as the operators know them: tool bar, menu, the three
// pages, the settings groups, the log pane with its gauges, the status bar.
#include <utility>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>

#include "app/commands.h"
#include "app/log_files.h"
#include "app/startup.h"
#include "channel/firmware_upgrade.h"
#include "channel/offline.h"
#include "gui/hex_grid_view.h"
#include "gui/main_window.h"
#include "gui/production_page.h"
#include "job/chip_selection.h"
#include "job/image_buffers.h"
#include "job/serial_numbers.h"
#include "job/settings_snapshot.h"
#include "project/project_file.h"
#include "protocol/firmware.h"
#include "target/opt_form.h"

namespace vexlon::gui {

namespace {

constexpr int kLeft = 8;
constexpr int kGroupWidth = 342;

// The captions and hints are UTF-8 literals, many of them Chinese.
QString Q(const char* text) {
    return QString::fromUtf8(text);
}

}  // namespace

// The panel is the first item in the central column, above the page tabs, and has a fixed 41 px
// height.
void MainWindow::BuildToolBar() {
    auto* panel = new QWidget(centralWidget());
    panel->setObjectName("PanelBtns");
    panel->setFixedHeight(41);
    panel->setFocusPolicy(Qt::StrongFocus);
    centralWidget()->layout()->addWidget(panel);
    struct ButtonSpec {
        const char* name;
        const char* caption;
        const char* hint;
        std::function<void(Host&)> handler;
        bool visible;
    };
    // A command's button is named by the command table and starts the command through it.
    const auto command = [](CommandId id, const char* caption, const char* hint) {
        return ButtonSpec{CommandOf(id).button, caption, hint, [id](Host& h) { RunCommand(h, id); },
                          true};
    };
    // The Exit entry has no handler and is special-cased in the loop below. The project button is
    // built but stays hidden.
    const ButtonSpec buttons[] = {
        {"SpdBtnExit", "退出", "Exit Application", {}, true},
        {"SpdBtnOpen", "&加载数据", "Load Object File", FileOpenBtnClick, true},
        {"SpdBtnLoadMore", "加载更多数据", "", SpdBtnLoadMoreClick, true},
        command(CommandId::Download, "下载", "下载目标程序到编程器的FLASH中"),
        command(CommandId::Auto, "自动", "编程、校验并写入Option Bytes"),
        command(CommandId::BlankCheck, "查空", "目标MCU Flash查空"),
        command(CommandId::Erase, "擦除", "在线擦除目标MCU Flash"),
        command(CommandId::Program, "编程", "将目标代码写入到MCU的Flash中"),
        command(CommandId::Verify, "校验", "编程数据的校验"),
        command(CommandId::WriteOptionBytes, "写Option Byte", "Option Bytes的写入"),
        {"SpdBtnLdPrj", "打开工程", "加载工程文件", SpdBtnLdPrjClick, false},
    };
    // x is where the next visible button starts, 4 px in from the left.
    int x = 4;
    for (const ButtonSpec& entry : buttons) {
        auto* b = new QToolButton(panel);
        b->setObjectName(entry.name);
        b->setText(Q(entry.caption));
        b->setToolTip(Q(entry.hint));
        b->setAutoRaise(true);
        // The buttons never take the focus, so Space or Enter after a click, which the key preview
        // turns into Auto, cannot also click the last button pressed.
        b->setFocusPolicy(Qt::NoFocus);
        b->adjustSize();
        // Buttons are at least 56 px wide: a caption needing 40 px gives max(52, 56) = 56, and one
        // needing 60 px gives 72.
        b->setGeometry(x, 4, std::max(b->width() + 12, 56), 33);
        b->setVisible(entry.visible);
        // Hidden buttons leave no gap, since only visible ones move x on.
        if (entry.visible) x += b->width() + 2;
        // Exit goes through Exit() and not through Run, so nothing is synced after the window has
        // closed.
        if (std::string(entry.name) == "SpdBtnExit") {
            connect(b, &QToolButton::clicked, this, [this] { Exit(); });
        } else {
            // The handler is copied into the lambda because buttons is a local array that is gone
            // once the build returns.
            auto handler = entry.handler;
            connect(b, &QToolButton::clicked, this, [this, handler] { Run(handler); });
        }
    }
}

// The core's exit handler runs first and the window closes after it; close() leads to closeEvent,
// which stops the timers and the records.
void MainWindow::Exit() {
    SpdBtnExitClick(host_);
    close();
}

QAction* MainWindow::AddMenuAction(QMenu* menu, const char* objectName, const QString& text,
                                   const QKeySequence& shortcut,
                                   std::function<void(Host&)> handler) {
    auto* action = menu->addAction(text);
    action->setObjectName(objectName);
    // An empty key sequence leaves the item without a shortcut.
    if (!shortcut.isEmpty()) action->setShortcut(shortcut);
    connect(action, &QAction::triggered, this, [this, handler] { Run(handler); });
    return action;
}

QAction* MainWindow::AddCommandAction(QMenu* menu, CommandId id, const QString& text,
                                      std::function<void(Host&)> handler) {
    // The object name and shortcut come from the command's row in the table. An empty shortcut
    // text gives an empty sequence, which AddMenuAction leaves unset.
    const CommandRow& row = CommandOf(id);
    return AddMenuAction(menu, row.menu, text, QKeySequence(QString::fromLatin1(row.shortcut)),
                         std::move(handler));
}

void MainWindow::BuildMenus() {
    QMenuBar* bar = menuBar();
    QMenu* file = bar->addMenu("&File");
    file->setObjectName("File1");
    AddMenuAction(file, "LoadObjectFile1", "&Load Object File", Qt::Key_F3, FileOpenBtnClick);
    auto* loadNvm =
        AddMenuAction(file, "LoadNVMDataFile1", "Load NVM Data File", {}, LoadNVMDataFile1Click);
    AddMenuAction(file, "SaveMemorytoFile1", "&Save Memory to File", Qt::Key_F2, FileSaveBtnClick);
    auto* saveNvm = AddMenuAction(file, "SaveNVMDatatoFile1", "Save NVM Data to File", {},
                                  SaveNVMDatatoFile1Click);
    file->addSeparator();
    AddMenuAction(file, "SavetoProjectFile1", "Save to Project File", QKeySequence("Ctrl+F2"),
                  SavetoProjectFile1Click);
    AddMenuAction(file, "LoadFromProjectFile1", "Load From Project File", QKeySequence("Ctrl+F3"),
                  SpdBtnLdPrjClick);
    file->addSeparator();
    AddMenuAction(file, "ConfigLogFile1", "Config Log File", {}, ConfigLogFile1Click);
    file->addSeparator();
    // Exit is built by hand because it has to call Exit() rather than go through Run.
    auto* exit = file->addAction("E&xit");
    exit->setObjectName("Exit1");
    exit->setShortcut(QKeySequence("Ctrl+X"));
    connect(exit, &QAction::triggered, this, [this] { Exit(); });

    QMenu* command = bar->addMenu("&Command");
    command->setObjectName("Command1");
    AddCommandAction(command, CommandId::Download, "&Download", SpdBtnDownLoadClick);
    command->addSeparator();
    AddCommandAction(command, CommandId::Auto, "&Auto Program", AutoSpdBtnClick);
    command->addSeparator();
    AddCommandAction(command, CommandId::BlankCheck, "&Blank Check", SpdBtnBlankChkClick);
    AddCommandAction(command, CommandId::Erase, "&Erase Chip", SpdBtnEraseClick);
    AddCommandAction(command, CommandId::Program, "&Programming", SpdBtnProgClick);
    AddCommandAction(command, CommandId::Verify, "&Verification", SpdBtnVerifyClick);
    command->addSeparator();
    auto* readOpt = AddCommandAction(command, CommandId::ReadOptionBytes, "Read  Option Byte",
                                     ReadOptionByte1Click);
    auto* writeOpt = AddCommandAction(command, CommandId::WriteOptionBytes, "Write &Option Byte",
                                      SpdBtnWrtOPBClick);
    command->addSeparator();
    AddCommandAction(command, CommandId::ReadId, "&Read Chip ID", ReadDU32diChipID1Click);
    AddCommandAction(command, CommandId::ReadMemory, "Read Chip Memory", ReadChipMemory1Click);
    command->addSeparator();
    AddCommandAction(command, CommandId::FirmwareUpgrade, "Do Firmware Upgrade",
                     DoFirmwareUpgrade1Click);

    // These actions sit directly on the menu bar as items with no menu of their own.
    auto* offline = bar->addAction("Start Off-line Progrm");
    offline->setObjectName("StartOfflineProgrm1");
    connect(offline, &QAction::triggered, this, [this] { Run(StartOfflineProgrm1Click); });
    auto* readAddress = bar->addAction("Read Address");
    readAddress->setObjectName("ReadAddress1");
    connect(readAddress, &QAction::triggered, this, [this] { Run(ReadAddress1Click); });
    QMenu* help = bar->addMenu("&Help");
    help->setObjectName("Help1");
    AddMenuAction(help, "About1", "About", Qt::Key_F1, About1Click);

    // Only these four items follow the model, and only their visibility is synced.
    const std::pair<QAction*, MenuItem*> entries[] = {{loadNvm, &host_.form.LoadNVMDataFile1},
                                                      {saveNvm, &host_.form.SaveNVMDatatoFile1},
                                                      {readOpt, &host_.form.ReadOptionByte1},
                                                      {writeOpt, &host_.form.WriteOptionByte1}};
    for (const auto& [action, model] : entries) {
        // The structured bindings are captured through init-captures, as a structured binding
        // cannot be captured directly before C++20.
        syncs_.push_back([action = action, model = model] { action->setVisible(model->visible); });
    }
}

void MainWindow::BuildPages() {
    // The tabs come second in the central column, below the tool bar panel.
    viewPageCtrl_ = new QTabWidget(centralWidget());
    viewPageCtrl_->setObjectName("ViewPageCtrl");
    centralWidget()->layout()->addWidget(viewPageCtrl_);

    // Tabs are added in the order Chip Setting, Main Flash, NVM Data, Production. The tab index is
    // cast to and from Page, so this order must match Page's values, and index 2 is the NVM Data
    // tab that the live sync shows or hides.
    auto* chipPage = new QWidget;
    chipPage->setObjectName("TabSheetChip");
    viewPageCtrl_->addTab(chipPage, "Chip Setting");
    BuildChipGroup(chipPage);
    BuildSettingsGroup(chipPage);
    BuildPortGroup(chipPage);
    BuildLogAndGauges(chipPage);

    // The grid models have the window as parent and are deleted with it; the views start without a
    // parent and addTab takes them over.
    hexViewerModel_ = new HexGridModel(host_.form.HexViewer, this);
    auto* hexViewer = MakeHexGridView(hexViewerModel_, nullptr);
    hexViewer->setObjectName("HexViewer");
    viewPageCtrl_->addTab(hexViewer, "Main Flash");

    eepDataModel_ = new HexGridModel(host_.form.EEPDataView, this);
    auto* eepView = MakeHexGridView(eepDataModel_, nullptr);
    eepView->setObjectName("EEPDataView");
    eepView->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu lives on the stack while exec blocks, and a chosen item runs its handler through
    // Run so the result is drawn.
    connect(eepView, &QWidget::customContextMenuRequested, this, [this, eepView](const QPoint& at) {
        QMenu menu;
        connect(menu.addAction("Load From File"), &QAction::triggered, this,
                [this] { Run(LoadNVMDataFile1Click); });
        connect(menu.addAction("Save to File"), &QAction::triggered, this,
                [this] { Run(SaveNVMDatatoFile1Click); });
        menu.exec(eepView->viewport()->mapToGlobal(at));
    });
    tabSheetEEP_ = eepView;
    viewPageCtrl_->addTab(eepView, "NVM Data");

    // records_ already exists here because member initialisers run before the constructor body.
    // productionPage_ has to be set before the constructor's event subscription and live sync
    // capture it.
    productionPage_ = new ProductionPage(host_, *records_);
    viewPageCtrl_->addTab(productionPage_, "Production");

    // currentChanged also fires when the live sync sets the current index, or when hiding a tab
    // moves the selection; the guard stops those from being written back into the model.
    connect(viewPageCtrl_, &QTabWidget::currentChanged, this, [this](int index) {
        if (!syncing_) host_.form.ViewPageCtrl = static_cast<Page>(index);
    });
    // This runs as a live sync on every 10 ms tick, so the grids and the selected tab follow the
    // model while channels are busy.
    liveSyncs_.push_back([this] {
        hexViewerModel_->Refresh();
        eepDataModel_->Refresh();
        // Even unchanged, the tab's visibility lays out and repaints the whole page.
        if (viewPageCtrl_->isTabVisible(2) != host_.form.TabSheetEEP.visible)
            viewPageCtrl_->setTabVisible(2, host_.form.TabSheetEEP.visible);
        viewPageCtrl_->setCurrentIndex(static_cast<int>(host_.form.ViewPageCtrl));
    });
}

// The status bar has four sunken, fixed-width panels of 130, 130, 300 and 120 px, 680 px in all,
// and no size grip, as the window has a fixed size.
void MainWindow::BuildStatusBar() {
    auto* bar = new QStatusBar(this);
    bar->setObjectName("StatusBar1");
    bar->setSizeGripEnabled(false);
    setStatusBar(bar);
    const int widths[4] = {130, 130, 300, 120};
    for (int i = 0; i < 4; ++i) {
        auto* panel = new QLabel(bar);
        panel->setFixedWidth(widths[i]);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        bar->addWidget(panel);
        statusPanels_[static_cast<std::size_t>(i)] = panel;
    }
    // Panel i shows host_.form.StatusBar1[i]. This is a live sync, so the texts change with every
    // tick and not only after operator events.
    liveSyncs_.push_back([this] {
        for (std::size_t i = 0; i < 4; ++i)
            statusPanels_[i]->setText(QString::fromStdString(host_.form.StatusBar1[i]));
    });
}

}  // namespace vexlon::gui
