// The page "Chip Setting": part and settings groups on the left, the log pane and the channel
// gauges on the right.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTextDocumentFragment>

#include "app/commands.h"
#include "gui/main_window.h"
#include "job/chip_selection.h"
#include "job/option_bytes.h"
#include "job/serial_numbers.h"
#include "job/settings_snapshot.h"
#include "target/opt_form.h"

namespace vexlon::gui {

namespace {

// Builds a QString from the UTF-8 bytes of a literal, the encoding of the Chinese captions in
// these sources.
QString Q(const char* text) {
    return QString::fromUtf8(text);
}

// Creates a push button owned by parent, so Qt deletes it with the parent. The button gets an
// object name and a fixed geometry, because these pages place every widget at absolute pixel
// positions instead of using layouts.
QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption, const QRect& g) {
    auto* b = new QPushButton(Q(caption), parent);
    b->setObjectName(name);
    b->setGeometry(g);
    return b;
}

}  // namespace

// Lays out the part group at fixed pixel positions. Each Bind* call ties a widget to its field of
// host_.form. The closures pushed onto syncs_ copy further form state into their widgets each time
// the syncs run; they hold the form by reference, so they read its current values.
void MainWindow::BuildChipGroup(QWidget* page) {
    MainForm& f = host_.form;
    auto* group = new QGroupBox(Q("芯片设置"), page);
    group->setGeometry(8, 2, 342, 196);
    auto* name = BindEdit(group, "MCUNameEdit", f.MCUNameEdit, QRect(8, 20, 238, 24));
    name->setReadOnly(true);
    name->setEnabled(true);
    // The name edit is read-only but kept enabled, and each sync enables it again. Read-only alone
    // blocks typing, while an enabled edit keeps the chosen part name legible and its text
    // selectable.
    syncs_.push_back([name] { name->setEnabled(true); });
    auto* dev = MakeButton(group, "DevButton", "选择芯片", QRect(252, 20, 82, 24));
    // The slot does no work itself; it passes the core handler to Run, as every button on this
    // page does.
    connect(dev, &QPushButton::clicked, this, [this] { Run(OpenChipDialog); });
    AddLabel(group, "Flash:", QRect(8, 48, 40, 20));
    BindLabel(group, "lbFlashSize", f.lbFlashSize, QRect(48, 48, 60, 20));
    BindLabel(group, "LabelEep", f.LabelEep, QRect(120, 48, 40, 20));
    BindLabel(group, "lbEEPSize", f.lbEEPSize, QRect(160, 48, 80, 20));
    BindRadioGroup(group, "RadioGpVolt", Q(" 接口电平 "), {"3.3V", "5.0V"}, f.RadioGpVolt,
                   QRect(8, 68, 158, 62));
    BindRadioGroup(group, "RadioGroupBitF", Q(" 编程速度 "), {"Slow SWCLK", "Fast SWCLK"},
                   f.RadioGroupBitF, QRect(176, 68, 158, 62));
    BindCheck(group, "ChkBoxBlkEr", Q("非空报错退出"), f.ChkBoxBlkEr, QRect(8, 134, 160, 20));
    BindCheck(group, "ChkBoxEnROP", Q("使能加密功能"), f.ChkBoxEnROP, QRect(176, 134, 160, 20));
    BindCheck(group, "ChkBoxEEP", Q("允许擦写数据区"), f.ChkBoxEEP, QRect(8, 154, 160, 20));
    BindCheck(group, "ChkBoxEnWDT", "Enable WatchDog", f.ChkBoxEnWDT, QRect(176, 154, 160, 20));
    BindCheck(group, "CheckBoxOpt", "Program Option Byte", f.CheckBoxOpt, QRect(8, 174, 160, 20));
    auto* opt = MakeButton(group, "ButtonOpt", "Set Option Byte", QRect(176, 172, 120, 22));
    connect(opt, &QPushButton::clicked, this, [this] { Run(ButtonOptClick); });
    // The option-byte button shows or hides with the form's ButtonOpt.visible flag, read when the
    // sync runs rather than when the page is built.
    syncs_.push_back([opt, &f] { opt->setVisible(f.ButtonOpt.visible); });
}

void MainWindow::BuildSettingsGroup(QWidget* page) {
    MainForm& f = host_.form;
    auto* group = new QGroupBox(Q("烧写功能配置"), page);
    group->setGeometry(8, 200, 342, 196);
    auto* tabs = new QTabWidget(group);
    tabs->setObjectName("PageControlSet");
    tabs->setGeometry(6, 18, 330, 172);
    // Only index changes made by the user reach the form. While syncing_ is set the signal is
    // ignored, so the setCurrentIndex call in the sync closure below does not write the same index
    // straight back into PageControlSet.
    connect(tabs, &QTabWidget::currentChanged, this, [this](int i) {
        if (!syncing_) host_.form.PageControlSet = i;
    });
    syncs_.push_back([tabs, &f] { tabs->setCurrentIndex(f.PageControlSet); });

    // Tab pages are created without a parent; addTab reparents each one into the tab widget, which
    // then owns it.
    auto* sn = new QWidget;
    tabs->addTab(sn, Q("序列号设置"));
    AddLabel(sn, Q("序列号1初值："), QRect(6, 6, 100, 22));
    BindEdit(sn, "SNEdit1", f.SNEdit1, QRect(106, 6, 100, 22));
    AddLabel(sn, Q("序列号增量："), QRect(6, 32, 100, 22));
    BindEdit(sn, "GainEdit", f.GainEdit, QRect(106, 32, 100, 22));
    AddLabel(sn, Q("序列号地址："), QRect(6, 58, 100, 22));
    BindEdit(sn, "AddrEdit", f.AddrEdit, QRect(106, 58, 100, 22));
    // This checkbox, like a few below, passes a click handler to the binding along with its form
    // field.
    auto* snBox = BindCheck(sn, "CheckBoxSN", Q("添加序列号功能"), f.CheckBoxSN,
                            QRect(212, 6, 112, 22), CheckBoxSNClick);
    snBox->setToolTip(Q("序列号只存储于Flash区域！"));
    BindCheck(sn, "SNOrderChk", Q("大端模式(Big Endian)"), f.SNOrderChk, QRect(6, 84, 200, 22));
    BindCheck(sn, "ChkBoxPCSN", Q("允许联机序列号"), f.ChkBoxPCSN, QRect(212, 32, 112, 22));
    BindCheck(sn, "ChkBoxSNDP", Q("序列号十进制显示"), f.ChkBoxSNDP, QRect(212, 58, 112, 22),
              ChkBoxSNDPClick);
    auto* cfgSn = MakeButton(sn, "ButtonCfgSN", "设置固定SN初始数据", QRect(6, 112, 160, 24));
    connect(cfgSn, &QPushButton::clicked, this, [this] { Run(ButtonCfgSNClick); });

    auto* count = new QWidget;
    tabs->addTab(count, Q("数量设置和芯片检测"));
    BindCheck(count, "CheckBoxCtrl", Q("限制烧写总数"), f.CheckBoxCtrl, QRect(6, 6, 120, 22),
              CheckBoxCtrlClick);
    AddLabel(count, Q("最大烧写数量："), QRect(130, 6, 96, 22));
    BindSpin(count, "SpinEditNum", f.SpinEditNum, QRect(226, 6, 96, 22));
    BindCheck(count, "ChkBoxAuto", Q("自动芯片检测"), f.ChkBoxAuto, QRect(6, 34, 120, 22),
              ChkBoxAutoClick);
    AddLabel(count, Q("芯片放入稳定时间(ms)： "), QRect(6, 60, 160, 22));
    BindSpin(count, "SpinEditIn", f.SpinEditIn, QRect(170, 60, 80, 22));
    AddLabel(count, Q("芯片拿开稳定时间(ms)：  "), QRect(6, 86, 160, 22));
    BindSpin(count, "SpinEditOut", f.SpinEditOut, QRect(170, 86, 80, 22));
    BindCheck(count, "ChkBoxRunSHT", "Run and then Shut", f.ChkBoxRunSHT, QRect(6, 112, 160, 22));

    auto* signal = new QWidget;
    tabs->addTab(signal, Q("信号输出控制"));
    BindCheck(signal, "ChkBoxVDD", Q("编程完成后关闭电源输出"), f.ChkBoxVDD, QRect(6, 4, 180, 22));
    BindCheck(signal, "CheckBoxRun", Q("编程完成后启动芯片"), f.CheckBoxRun,
              QRect(186, 4, 140, 22));
    AddLabel(signal, Q("上电稳定时间(ms)：     "), QRect(6, 30, 120, 22));
    BindSpin(signal, "SpinEditVddTim", f.SpinEditVddTim, QRect(126, 30, 64, 22));
    AddLabel(signal, Q("掉电稳定时间(ms)：     "), QRect(6, 56, 120, 22));
    BindSpin(signal, "SpinEditPwdTim", f.SpinEditPwdTim, QRect(126, 56, 64, 22));
    AddLabel(signal, Q("运行时间(ms)："), QRect(6, 82, 120, 22));
    BindSpin(signal, "SpinEditRTM", f.SpinEditRTM, QRect(126, 82, 64, 22));
    BindRadioGroup(signal, "RadioGrpRST", Q("复位信号（RESET）"),
                   {Q("输出常低电平"), Q("关闭输出(高阻)"), Q("输出复位后关闭")}, f.RadioGrpRST,
                   QRect(196, 28, 128, 110));
}

// The port combo is registered in liveSyncs_ rather than syncs_, like the info panel and the
// gauges further down.
void MainWindow::BuildPortGroup(QWidget* page) {
    MainForm& f = host_.form;
    auto* group = new QGroupBox(Q("通讯配置"), page);
    group->setGeometry(8, 398, 342, 72);
    AddLabel(group, Q("选择设备："), QRect(8, 20, 70, 22));
    auto* combo = new QComboBox(group);
    combo->setObjectName("ComboBoxCOM");
    combo->setGeometry(78, 20, 256, 22);
    auto* find = MakeButton(group, "BitBtnFindDev", "查找并连接设备", QRect(78, 44, 256, 24));
    connect(find, &QPushButton::clicked, this, [this] { Run(BitBtnFindDevClick); });
    liveSyncs_.push_back([combo, &f] {
        QStringList items;
        for (const auto& item : f.ComboBoxCOM.items)
            items << QString::fromStdString(item);
        QStringList shown;
        for (int i = 0; i < combo->count(); ++i)
            shown << combo->itemText(i);
        // The list is rebuilt only when its entries differ from those shown. clear() drops the
        // current entry, so rebuilding on every sync would reset the box each time.
        if (shown != items) {
            combo->clear();
            combo->addItems(items);
        }
        // The box is made editable so it can show the form's text even when that text matches no
        // entry. lineEdit() exists only once the box is editable, which is why setEditable comes
        // first; the edit is then locked so nothing can be typed.
        combo->setEditable(true);
        // Setting the same text again repaints the box and the group around it.
        const QString text = QString::fromStdString(f.ComboBoxCOM.text);
        if (combo->currentText() != text) combo->setEditText(text);
        combo->lineEdit()->setReadOnly(true);
    });
}

// The memo is kept in infoMemo_ and each gauge in gauges_, because later code reaches them outside
// this method: the memo's context menu and copy action read its selection, and the geometry sync
// moves it.
void MainWindow::BuildLogAndGauges(QWidget* page) {
    MainForm& f = host_.form;
    auto* panel = new QLabel(page);
    panel->setObjectName("InfoPanel");
    panel->setGeometry(358, 4, 435, 26);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setAlignment(Qt::AlignCenter);
    liveSyncs_.push_back([panel, &f] { panel->setText(QString::fromStdString(f.InfoPanel)); });

    infoMemo_ = new QPlainTextEdit(page);
    infoMemo_->setObjectName("InfoMemo");
    infoMemo_->setReadOnly(true);
    infoMemo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    infoMemo_->setContextMenuPolicy(Qt::CustomContextMenu);
    // A new menu is built on the stack for each right-click. exec() blocks until an action is
    // triggered or the menu closes, so the actions and their connections are destroyed along with
    // the menu.
    connect(infoMemo_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu;
        auto* clear = menu.addAction("Clear Information");
        clear->setObjectName("ClearInformation1");
        connect(clear, &QAction::triggered, this, [this] { Run(ClearInformation1Click); });
        auto* copy = menu.addAction("Copy Information");
        copy->setObjectName("CopytoCli1");
        connect(copy, &QAction::triggered, this, [this] {
            // The selection as plain text: lines end in line breaks (the desktop's clipboard
            // turns them into its own), not in the view's paragraph separators.
            const std::string selected =
                infoMemo_->textCursor().selection().toPlainText().toStdString();
            Run([&](Host& h) { CopytoCli1Click(h, selected); });
        });
        menu.exec(infoMemo_->viewport()->mapToGlobal(at));
    });
    // The memo's width is fixed; only its height follows the form's InfoMemoHeight at each sync.
    syncs_.push_back([this, &f] { infoMemo_->setGeometry(358, 36, 435, f.InfoMemoHeight); });

    // There is one bar per channel, numbered from 1 like GaugeOf. gauges_ is indexed from 0, so
    // channel n is stored at n - 1.
    for (int n = 1; n <= kMaxChannels; ++n) {
        auto* gauge = new QProgressBar(page);
        gauge->setObjectName(QString("Gauge%1").arg(n));
        gauge->setTextVisible(true);
        gauge->setAlignment(Qt::AlignCenter);
        gauges_[static_cast<std::size_t>(n - 1)] = gauge;
        // model is a reference into the form, bound once here. Each live sync therefore reads the
        // gauge's current top, visibility, range, caption and colour flags.
        liveSyncs_.push_back([gauge, &model = f.GaugeOf(n)] {
            gauge->setGeometry(358, model.top, 435, 18);
            gauge->setVisible(model.visible);
            // A maximum of 0 or less is raised to 1, because a QProgressBar whose minimum and
            // maximum are both 0 shows a busy animation instead of a value. The value is clamped
            // to the same top: maxValue 0 with progress 3 gives range 0..1 and value 1, a full
            // bar.
            gauge->setRange(0, std::max(model.maxValue, 1));
            gauge->setValue(std::min(model.progress, std::max(model.maxValue, 1)));
            // An empty caption falls back to %p%, the bar's percentage of its range.
            const QString format =
                model.caption.empty() ? QString("%p%") : QString::fromStdString(model.caption);
            // The format and the style sheet are set only when they differ. Setting a style sheet
            // repolishes the widget, which would otherwise happen on every live sync.
            if (gauge->format() != format) gauge->setFormat(format);
            // A held channel is amber from end to end, whatever its last run left in it.
            const QString style = model.held
                                      ? QString(
                                            "QProgressBar { background-color: #f0c040; } "
                                            "QProgressBar::chunk { background-color: #f0c040; }")
                                      : QString("QProgressBar::chunk { background-color: %1; }")
                                            .arg(model.red ? "#d02020" : "#2050d0");
            if (gauge->styleSheet() != style) gauge->setStyleSheet(style);
        });
    }
}

}  // namespace vexlon::gui
