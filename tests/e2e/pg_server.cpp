/*
 * Sets up a private PostgreSQL cluster for a test. The constructor finds the newest installed
 * server, makes a cluster in the temporary folder as the server user, starts it on a socket in
 * that folder and creates the records database; at the first failure it records a reason in
 * problem_ and stops. Every outside tool runs through AsServerUser, which goes through su as
 * postgres when the process is root. ServeTls writes a certificate and an access file, stops the
 * server, picks a free port and starts it again, after which Start, Url and Psql read tlsPort_ to
 * add the TCP listener and port.
 */
#include "pg_server.h"

#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QProcess>

namespace vexlon::test {

namespace {

// The newest installed server's programs.
QString ServerBin() {
    const QDir root("/usr/lib/postgresql");
    // Walks the name-sorted folder list from its end, so the last name whose bin holds an initdb
    // wins; empty when none does.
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
    // As root the cluster is made by the postgres user, so that user must own the temporary
    // folder; otherwise the current USER runs the tools and is the one the tests connect as.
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
    // -U makes user_ the cluster's superuser, and trust lets it in with no password; --no-sync
    // skips flushing to disk.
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
    // Here -h is the socket folder, so createdb reaches the server over its Unix socket.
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
        // Each argument is single-quoted for sh, with an inner quote written as '\'', e.g. it's
        // becomes 'it'\''s'.
        QStringList quoted;
        for (const QString& c : command)
            quoted << "'" + QString(c).replace("'", "'\\''") + "'";
        p.start("su", {"postgres", "-s", "/bin/sh", "-c", quoted.join(' ')});
    } else {
        p.start(command.first(), command.mid(1));
    }
    // False if the tool ran past 60 s, crashed or exited non-zero; the merged output is read back
    // either way.
    const bool ok =
        p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (output) *output = QString::fromLocal8Bit(p.readAll());
    return ok;
}

QString PgServer::Url() const {
    // Without TLS the host is the socket folder and no port is given; after ServeTls on, say, port
    // 40000 the URL gains &port=40000.
    const QString port = tlsPort_ > 0 ? QString("&port=%1").arg(tlsPort_) : QString();
    return "postgresql:///records?host=" + dir_.path() + port + "&user=" + user_;
}

namespace {

// A TCP port on 127.0.0.1 that nothing listens on just now.
int FreePort() {
    // The address has port 0, so bind takes any free port, which getsockname reads back. The
    // socket is closed before the server binds, so the port is free only as of now. Returns 0 when
    // bind or getsockname fails.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

}  // namespace

bool PgServer::Start() {
    // An empty listen_addresses means the Unix socket in the folder is the server's only listener.
    QString options = "-k " + dir_.path() + " -c listen_addresses=''";
    if (tlsPort_ > 0)
        options = QString(
                      "-k %1 -c listen_addresses=127.0.0.1 -c port=%2 -c ssl=on "
                      "-c ssl_cert_file=%1/server.crt -c ssl_key_file=%1/server.key")
                      .arg(dir_.path())
                      .arg(tlsPort_);
    // -w makes pg_ctl wait until the server is up, so running_ is true only once it is.
    running_ = AsServerUser({bin_ + "/pg_ctl", "-D", dir_.filePath("data"), "-l",
                             dir_.filePath("server.log"), "-w", "-o", options, "start"});
    return running_;
}

bool PgServer::ServeTls() {
    QString out;
    // Made by the server's user, whose key the server accepts only if no one else can read it.
    if (!AsServerUser({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                       "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                       "-keyout", dir_.filePath("server.key"), "-out", RootCertificate()},
                      &out)) {
        problem_ = "no certificate: " + out;
        return false;
    }
    // Over TCP, only TLS is let in: a link that got through without it would not pass.
    if (!AsServerUser({"sh", "-c",
                       "printf 'local all all trust\\nhostssl all all 127.0.0.1/32 trust\\n' > " +
                           dir_.filePath("data/pg_hba.conf")},
                      &out)) {
        problem_ = "pg_hba.conf not written: " + out;
        return false;
    }
    if (!Stop()) {
        problem_ = "the server did not stop";
        return false;
    }
    // FreePort gives 0 when it found no port, and that counts as a failed start.
    tlsPort_ = FreePort();
    if (tlsPort_ == 0 || !Start()) {
        problem_ = "the server did not start with TLS";
        return false;
    }
    return true;
}

bool PgServer::Stop() {
    if (!running_) return true;
    // running_ stays true when pg_ctl stop fails, so a later Stop or the destructor tries again.
    running_ =
        !AsServerUser({bin_ + "/pg_ctl", "-D", dir_.filePath("data"), "-w", "-m", "fast", "stop"});
    return !running_;
}

QString PgServer::Psql(const QString& sql) const {
    QString out;
    // Without TLS, port 5432 is passed; it picks the socket file name in the folder. -At prints
    // rows unaligned, without headers. The tool's exit status is not checked; whatever it printed,
    // an error included, is returned trimmed.
    AsServerUser(
        {bin_ + "/psql", "-h", dir_.path(), "-p", QString::number(tlsPort_ > 0 ? tlsPort_ : 5432),
         "-U", user_, "-d", "records", "-At", "-c", sql},
        &out);
    return out.trimmed();
}

}  // namespace vexlon::test
