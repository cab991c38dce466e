#include "cli_process.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace vexlon::test {

namespace {

QJsonObject LastLineAsJson(const std::string& out) {
    std::size_t end = out.size();
    while (end > 0 && out[end - 1] == '\n')
        --end;
    const std::size_t newline = end == 0 ? std::string::npos : out.rfind('\n', end - 1);
    const std::size_t first = newline == std::string::npos ? 0 : newline + 1;
    const std::string line = out.substr(first, end - first);
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line));
    return doc.isObject() ? doc.object() : QJsonObject{};
}

}  // namespace

CliRun RunCli(const QStringList& args, const QString& folder, int deadlineMs) {
    CliRun r;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("VEXLON_SERIAL_TABLE");
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(folder);
    p.start(VEXLON_CLI_PATH, args);
    if (!p.waitForFinished(deadlineMs)) {
        p.kill();
        p.waitForFinished(5000);
    } else {
        r.finished = p.exitStatus() == QProcess::NormalExit;
        r.exitCode = p.exitCode();
    }
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    r.json = LastLineAsJson(r.out);
    return r;
}

QJsonObject ChannelByDevice(const QJsonObject& json, const QString& device) {
    for (const QJsonValue& c : json["channels"].toArray())
        if (c.toObject()["device"].toString() == device) return c.toObject();
    return {};
}

QString SrecCatPath() {
    return QStandardPaths::findExecutable("srec_cat");
}

std::string RunSrecCat(const QStringList& args, const QString& folder) {
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(SrecCatPath(), args);
    if (!p.waitForFinished(20000)) return "srec_cat did not finish";
    const std::string err = p.readAllStandardError().toStdString();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return err.empty() ? "srec_cat failed" : err;
    return {};
}

}  // namespace vexlon::test
