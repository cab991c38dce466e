// Renders pictures of the window for the documentation: it starts simulated units, chooses a
// part, loads an object file, downloads it and runs the automatic sequence, then saves the
// window as a PNG file.
// Usage: vexlon-screenshots --units N --out FILE [--page chip|flash|production] [--failing UNIT]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <cstdio>
#include <vector>

#include "app/commands.h"
#include "channel/station.h"
#include "gui/demo_units.h"
#include "gui/gui_dialogs.h"
#include "gui/main_window.h"
#include "gui/production_page.h"
#include "job/chip_selection.h"
#include "job/image_buffers.h"
#include "platform/qt_platform.h"
#include "target/chip_catalogue.h"
#include "target/object_file.h"

namespace {

using namespace vexlon;

// The window's dialogs, with the file dialog and the chip dialog answered by the script.
class ScriptDialogs : public gui::GuiDialogs {
  public:
    std::string file;
    std::string part;
    std::optional<FileDialogResult> OpenFile(const FileDialogRequest& request) override {
        return FileDialogResult{file, request.filterIndex};
    }
    void ShowModal(ModalForm& form) override {
        if (std::string(form.FormName()) != "ChipSelForm") return GuiDialogs::ShowModal(form);
        auto& chipForm = static_cast<ChipSelForm&>(form);
        const auto entry = FindPart(part);
        if (entry->vendorGroup == 0) chipForm.RadioButtonLKSClick();
        if (entry->vendorGroup == 1) chipForm.RadioButtonCPTClick();
        if (entry->vendorGroup == 2) chipForm.RadioButtonFGClick();
        chipForm.ListBoxCP.itemIndex = entry->chipIndex;
        chipForm.BitBtnOKClick();
    }
    BoxAnswer MessageBox(const std::string& text, BoxIcon, BoxButtons) override {
        std::fprintf(stderr, "box: %s\n", text.c_str());
        return BoxAnswer::Ok;
    }
};

void Wait(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
}

bool AnyBusy(const Host& host) {
    for (int c = 1; c <= host.ch.ChannelCount; ++c)
        if (host.ch[c].Busy) return true;
    return false;
}

void WaitIdle(const Host& host) {
    QElapsedTimer t;
    t.start();
    Wait(50);
    while (AnyBusy(host) && t.elapsed() < 30000)
        Wait(20);
}

// A program image that looks like one: code-like bytes over 40 KB, the rest erased.
std::string WriteObjectFile(const QTemporaryDir& dir) {
    std::vector<std::uint8_t> image(0x10000, 0xFF);
    XorShiftRandom random(7);
    for (std::size_t i = 0; i < 40 * 1024; ++i)
        image[i] = static_cast<std::uint8_t>(random.Below(256));
    const char banner[] = "Vexlon200RNQ demo image";
    std::copy(banner, banner + sizeof banner - 1, image.begin() + 0x200);
    const std::string path = dir.filePath("firmware.hex").toStdString();
    SavInOffstBinaryToHexFileRT(path, image.data(), 0, 0, 0xFFFF);
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Vexlon200RNQ");
    int units = 8;
    QString out = "window.png";
    QString page = "chip";
    QString failing;
    for (int i = 1; i + 1 < argc; i += 2) {
        const QString key = argv[i];
        if (key == "--units") units = QString(argv[i + 1]).toInt();
        if (key == "--out") out = argv[i + 1];
        if (key == "--page") page = argv[i + 1];
        if (key == "--failing") failing = argv[i + 1];
    }
    out = QFileInfo(out).absoluteFilePath();
    // The program writes its logs into its working folder: keep them out of the way.
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    gui::DemoUnits demo;
    QString error;
    // No off-line runs of the units' own: the pictures show the host's runs.
    QStringList simArguments{"--report-interval", "0"};
    // A socket whose parts fail at programming, as a worn contact makes them.
    if (!failing.isEmpty()) simArguments << "--fault" << failing + ":status:0x2C@program-main";
    const QString table = demo.Start(units, error, simArguments);
    if (table.isEmpty()) {
        std::fprintf(stderr, "%s\n", error.toUtf8().constData());
        return 1;
    }
    QtPlatform platform;
    platform.devices.SetTablePath(table.toStdString());
    XorShiftRandom random(1);
    ScriptDialogs dialogs;
    dialogs.file = WriteObjectFile(dir);
    dialogs.part = "LKS32MC088C8Tx";
    // The station: the host with its records and hold, as the program starts it.
    auto host = MakeStation(platform.For(random, dialogs));
    dialogs.SetHost(host.get());
    ConnectPorts(platform.ports, *host);
    gui::MainWindow window(*host, {});
    dialogs.SetParent(&window);
    window.show();
    Wait(1500);  // first show, then discovery 100 ms later, then the identifications
    window.Run(OpenChipDialog);
    window.Run(FileOpenBtnClick);
    window.Run(SpdBtnDownLoadClick);
    WaitIdle(*host);
    window.Run(AutoSpdBtnClick);
    WaitIdle(*host);
    if (page == "flash") host->form.ViewPageCtrl = Page::MainFlash;
    if (page == "production") {
        // Two more runs, so that the bars and the yields have something to tell.
        for (int run = 0; run < 2; ++run) {
            window.Run(AutoSpdBtnClick);
            WaitIdle(*host);
        }
        host->form.ViewPageCtrl = Page::Production;
        window.Production().Flush();
        // The pace is read from the journal, once its writer has the runs' records.
        Wait(300);
        window.Production().RefreshPace();
    }
    window.SyncAll();
    Wait(300);
    if (!window.grab().save(out)) {
        std::fprintf(stderr, "cannot save %s\n", out.toUtf8().constData());
        return 1;
    }
    std::printf("%s\n", out.toUtf8().constData());
    return 0;
}
