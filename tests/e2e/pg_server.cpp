#include "pg_server.h"

#include <pwd.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QProcess>

namespace vexlon::test {

namespace {

// The newest installed server's programs.
QString ServerBin() {
    const QDir root("/usr/lib/postgresql");
    QStringList versions = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (auto v = versions.crbegin(); v != versions.crend(); ++v) {
        const QString bin = root.filePath(*v + "/bin");
        if (QFile::exists(bin + "/initdb")) return bin;
    }
    return {};
}

}  // namespace

PgServer::PgServer() {
    bin_ = ServerBin();
    if (bin_.isEmpty()) {
        problem_ = "no PostgreSQL server installed (package postgresql)";
        return;
    }
    if (::geteuid() == 0) {
        const passwd* pw = ::getpwnam("postgres");
        if (!pw || ::chown(dir_.path().toLocal8Bit().constData(), pw->pw_uid, pw->pw_gid) != 0) {
            problem_ = "the postgres user cannot own the test's folder";
            return;
        }
        user_ = "postgres";
    } else {
        user_ = QString::fromLocal8Bit(qgetenv("USER"));
    }
    QString out;
    if (!AsServerUser({bin_ + "/initdb", "-D", dir_.filePath("data"), "-A", "trust", "-U", user_,
                       "--no-sync"},
                      &out)) {
        problem_ = "initdb failed: " + out;
        return;
    }
    if (!Start()) {
        problem_ = "the server did not start";
        return;
    }
    if (!AsServerUser({bin_ + "/createdb", "-h", dir_.path(), "-U", user_, "records"}, &out))
        problem_ = "createdb failed: " + out;
}

bool PgServer::AsServerUser(const QStringList& command, QString* output) const {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // The server user may not enter the folder the tests run from (a checkout in root's home),
    // and its tools then put a complaint into the output that is read back; its own folder it
    // can always enter.
    p.setWorkingDirectory(dir_.path());
    if (::geteuid() == 0) {
        QStringList quoted;
        for (const QString& c : command)
            quoted << "'" + QString(c).replace("'", "'\\''") + "'";
        p.start("su", {"postgres", "-s", "/bin/sh", "-c", quoted.join(' ')});
    } else {
        p.start(command.first(), command.mid(1));
    }
    const bool ok =
        p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (output) *output = QString::fromLocal8Bit(p.readAll());
    return ok;
}

QString PgServer::Url() const {
    return "postgresql:///records?host=" + dir_.path() + "&user=" + user_;
}

bool PgServer::Start() {
    running_ = AsServerUser({bin_ + "/pg_ctl", "-D", dir_.filePath("data"), "-l",
                             dir_.filePath("server.log"), "-w", "-o",
                             "-k " + dir_.path() + " -c listen_addresses=''", "start"});
    return running_;
}

bool PgServer::Stop() {
    if (!running_) return true;
    running_ =
        !AsServerUser({bin_ + "/pg_ctl", "-D", dir_.filePath("data"), "-w", "-m", "fast", "stop"});
    return !running_;
}

QString PgServer::Psql(const QString& sql) const {
    QString out;
    AsServerUser(
        {bin_ + "/psql", "-h", dir_.path(), "-U", user_, "-d", "records", "-At", "-c", sql}, &out);
    return out.trimmed();
}

}  // namespace vexlon::test
