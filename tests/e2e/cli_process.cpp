/*
 * Starts vexlon-cli as a child process in a given working folder, with the inherited environment
 * minus VEXLON_SERIAL_TABLE. It waits up to a deadline, killing the program once the deadline
 * passes, and gathers the exit status, both output streams and the last output line read as JSON
 * into a CliRun. Start and Wait are the shared steps; each public runner combines them
 * differently, and StartCli must precede FinishCli on the same QProcess. Small helpers read
 * channels from that JSON and run srec_cat.
 */
#include "cli_process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <algorithm>
#include <memory>

namespace vexlon::test {

namespace {

QJsonObject LastLineAsJson(const std::string& out) {
    std::size_t end = out.size();
    // Trailing newlines are skipped first, so "x\n{...}\n\n" yields "{...}"; empty output, or a
    // last line that is not a JSON object, gives an empty object.
    while (end > 0 && out[end - 1] == '\n')
        --end;
    // With end at 0 there is no line, and end - 1 would wrap around, so the search is skipped.
    const std::size_t newline = end == 0 ? std::string::npos : out.rfind('\n', end - 1);
    const std::size_t first = newline == std::string::npos ? 0 : newline + 1;
    const std::string line = out.substr(first, end - first);
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line));
    return doc.isObject() ? doc.object() : QJsonObject{};
}

void Start(QProcess& p, const QStringList& args, const QString& folder) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("VEXLON_SERIAL_TABLE");
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(folder);
    p.start(VEXLON_CLI_PATH, args);
}

void Wait(QProcess& p, int deadlineMs, CliRun& r) {
    // A process that has already ended (its output read as it came) is not waited for.
    if (p.state() != QProcess::NotRunning && !p.waitForFinished(deadlineMs)) {
        // On a timeout, finished and exitCode keep their defaults of false and -1; standard error
        // is read either way.
        p.kill();
        p.waitForFinished(5000);
    } else {
        r.finished = p.exitStatus() == QProcess::NormalExit;
        r.exitCode = p.exitCode();
    }
    r.err = p.readAllStandardError().toStdString();
}

}  // namespace

CliRun RunCli(const QStringList& args, const QString& folder, int deadlineMs) {
    QProcess p;
    StartCli(p, args, folder);
    return FinishCli(p, deadlineMs);
}

void StartCli(QProcess& p, const QStringList& args, const QString& folder) {
    Start(p, args, folder);
    p.waitForStarted();
}

CliRun FinishCli(QProcess& p, int deadlineMs) {
    CliRun r;
    Wait(p, deadlineMs, r);
    r.out = p.readAllStandardOutput().toStdString();
    r.json = LastLineAsJson(r.out);
    return r;
}

CliRun RunCliSignalledAt(const QStringList& args, const QString& folder, const QByteArray& text,
                         int signal, int deadlineMs) {
    QProcess p;
    StartCli(p, args, folder);
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    // Output is read in 100 ms slices so the text is seen as it arrives; the loop ends on the
    // text, the program's exit or the deadline.
    while (!out.contains(text) && p.state() == QProcess::Running && clock.elapsed() < deadlineMs) {
        p.waitForReadyRead(100);
        out += p.readAllStandardOutput();
    }
    const bool seen = out.contains(text);
    if (seen) ::kill(static_cast<pid_t>(p.processId()), signal);
    // FinishCli gets only the time left after waiting for the text, never less than zero.
    CliRun r = FinishCli(p, std::max<int>(0, deadlineMs - static_cast<int>(clock.elapsed())));
    // Output read in the loop precedes what FinishCli read, and the JSON line is taken again from
    // the joined text.
    r.out = out.toStdString() + r.out;
    r.json = LastLineAsJson(r.out);
    r.finished = r.finished && seen;
    return r;
}

std::vector<CliRun> RunClisTogether(const std::vector<QStringList>& args, const QString& folder,
                                    int deadlineMs) {
    std::vector<std::unique_ptr<QProcess>> processes;
    for (const QStringList& a : args) {
        processes.push_back(std::make_unique<QProcess>());
        Start(*processes.back(), a, folder);
    }
    QElapsedTimer clock;
    clock.start();
    std::vector<CliRun> runs(processes.size());
    for (std::size_t i = 0; i < processes.size(); ++i) {
        // Every program is already running, and each wait gets only what remains of one shared
        // deadline, so the whole group is bounded by deadlineMs.
        const int left = std::max<int>(0, deadlineMs - static_cast<int>(clock.elapsed()));
        Wait(*processes[i], left, runs[i]);
        runs[i].out = processes[i]->readAllStandardOutput().toStdString();
        runs[i].json = LastLineAsJson(runs[i].out);
    }
    return runs;
}

CliRun RunCliWithoutReader(const QStringList& args, const QString& folder, int deadlineMs) {
    CliRun r;
    int ends[2];
    // On failure the defaults come back: finished false, exitCode -1.
    if (::pipe2(ends, O_CLOEXEC) != 0) return r;
    ::close(ends[0]);
    const int writeEnd = ends[1];
    QProcess p;
    // In the child, dup2 puts the write end on standard output; the copy it makes does not carry
    // O_CLOEXEC, while the original closes at exec.
    p.setChildProcessModifier([writeEnd] { ::dup2(writeEnd, STDOUT_FILENO); });
    Start(p, args, folder);
    Wait(p, deadlineMs, r);
    ::close(writeEnd);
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
    // A timeout gives a fixed message; a crash or nonzero exit gives standard error, or a fixed
    // message when that is empty.
    if (!p.waitForFinished(20000)) return "srec_cat did not finish";
    const std::string err = p.readAllStandardError().toStdString();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return err.empty() ? "srec_cat failed" : err;
    return {};
}

}  // namespace vexlon::test
