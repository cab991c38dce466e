// vexlon-cli run by a test as a separate program: in a working folder of the test's own, with
// the serial device table named on its command line and none from the environment, and a
// deadline after which it is killed.
#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace vexlon::test {

struct CliRun {
    bool finished = false;  // ended by itself before the deadline, without a crash
    int exitCode = -1;
    std::string out;
    std::string err;
    QJsonObject json;       // the last line of standard output, when it is a JSON object
    double cpuSeconds = 0;  // user + system time of the run
};

CliRun RunCli(const QStringList& args, const QString& folder, int deadlineMs = 20000);
// One process for each argument list, all started before the first is waited for, in the same
// folder.
std::vector<CliRun> RunClisTogether(const std::vector<QStringList>& args, const QString& folder,
                                    int deadlineMs = 20000);
// The same with standard output on a pipe whose reader has gone before the program starts, as
// `vexlon-cli ... | head` leaves it: every write to it fails. out and json stay empty.
CliRun RunCliWithoutReader(const QStringList& args, const QString& folder, int deadlineMs = 20000);

// RunCli in two halves, for runs that overlap: StartCli returns once the program has started,
// FinishCli waits for it as RunCli does.
void StartCli(QProcess& process, const QStringList& args, const QString& folder);
CliRun FinishCli(QProcess& process, int deadlineMs = 20000);

// RunCli that sends the program signal once its standard output holds text, as an operator
// stops a run in the middle of a step; out holds all it wrote. finished is false when the text
// never came before the deadline.
CliRun RunCliSignalledAt(const QStringList& args, const QString& folder, const QByteArray& text,
                         int signal, int deadlineMs = 20000);

// The channel objects of a --json result, by device name.
QJsonObject ChannelByDevice(const QJsonObject& json, const QString& device);

// srec_cat's path, empty when it is not installed.
QString SrecCatPath();
// Runs srec_cat with the given arguments in folder; returns its standard error, empty when it
// succeeded.
std::string RunSrecCat(const QStringList& args, const QString& folder);

}  // namespace vexlon::test
