/*
 * Runs Wine programs in one prefix folder with an environment fixed at construction: that
 * environment names the prefix, silences Wine's debug output, disables mscoree and mshtml and
 * drops the display variables. Create and MapPort each run one program through Run and then wait
 * on the Wine server with -w; the destructor kills the server with -k.
 */
#include "wine_prefix.h"

#include <QDir>
#include <QFileInfo>

namespace vexlon::test {

QString WinePrefix::Loader() {
    const QString given = qEnvironmentVariable("VEXLON_WINE");
    // An empty VEXLON_WINE counts as unset.
    return given.isEmpty() ? QStringLiteral("/usr/lib/wine/wine64") : given;
}

WinePrefix::WinePrefix(const QString& folder)
    : folder_(folder), environment_(QProcessEnvironment::systemEnvironment()) {
    environment_.insert("WINEPREFIX", folder_);
    environment_.insert("WINEDEBUG", "-all");
    environment_.insert("WINEDLLOVERRIDES", "mscoree,mshtml=");
    environment_.remove("DISPLAY");
    environment_.remove("WAYLAND_DISPLAY");
}

WinePrefix::~WinePrefix() {
    EndServer("-k", 30000);
}

bool WinePrefix::Create(std::string& error) {
    return Run({"wineboot", "--init"}, 180000, error) && EndServer("-w", 60000);
}

bool WinePrefix::MapPort(const QString& port, const std::string& device, std::string& error) {
    // With /f, reg overwrites any value the port already has.
    return Run({"reg", "add", "HKLM\\Software\\Wine\\Ports", "/v", port, "/d",
                QString::fromStdString(device), "/f"},
               60000, error) &&
           EndServer("-w", 60000);
}

void WinePrefix::Start(QProcess& process, const QString& program, const QStringList& args) const {
    process.setProcessEnvironment(environment_);
    process.start(Loader(), QStringList{program} + args);
}

QString WinePrefix::WindowsPath(const QString& unixPath) {
    // For example, /tmp/x/sim.table becomes Z:\tmp\x\sim.table.
    QString path = "Z:" + unixPath;
    return path.replace('/', '\\');
}

bool WinePrefix::Run(const QStringList& args, int deadlineMs, std::string& error) const {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    Start(process, args.front(), args.mid(1));
    const bool ended = process.waitForFinished(deadlineMs);
    if (ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    // A run past its deadline is killed, then waited on, so that readAll gets all of the merged
    // output for the error.
    if (!ended) process.kill();
    process.waitForFinished();
    error = "wine " + args.join(' ').toStdString() + " failed: " + process.readAll().toStdString();
    return false;
}

// The Wine server lives beside the loader.
bool WinePrefix::EndServer(const QString& how, int deadlineMs) const {
    QProcess server;
    server.setProcessEnvironment(environment_);
    server.setStandardOutputFile(QProcess::nullDevice());
    server.setStandardErrorFile(QProcess::nullDevice());
    server.start(QFileInfo(Loader()).dir().filePath("wineserver"), {how});
    // True only when the server process ends normally within the deadline; its exit code is not
    // checked.
    return server.waitForFinished(deadlineMs) && server.exitStatus() == QProcess::NormalExit;
}

}  // namespace vexlon::test
