// A PostgreSQL server of a test's own: a fresh cluster in a temporary folder (made and run as
// the postgres user when the test runs as root), listening on a Unix socket in that folder
// only, with one database; stopped when the object goes.
#pragma once

#include <QString>
#include <QTemporaryDir>

namespace vexlon::test {

class PgServer {
  public:
    PgServer();
    ~PgServer() { Stop(); }

    // Empty when the server runs; otherwise why it could not be set up.
    const QString& Problem() const { return problem_; }
    // postgresql:///records?host=FOLDER&user=USER
    QString Url() const;
    // The folder of the server's Unix socket, and the user the tests connect as.
    QString SocketFolder() const { return dir_.path(); }
    const QString& User() const { return user_; }
    bool Start();
    bool Stop();
    // Restarts the server also listening on 127.0.0.1 with TLS only there, its certificate
    // self-made for that address; false with the reason in Problem() when it cannot.
    bool ServeTls();
    // The TCP port, and the certificate a client verifies the server with, once ServeTls did.
    int TlsPort() const { return tlsPort_; }
    QString RootCertificate() const { return dir_.filePath("server.crt"); }
    // Runs one SQL statement with psql; its output, one row a line, fields split by '|'.
    QString Psql(const QString& sql) const;

  private:
    bool AsServerUser(const QStringList& command, QString* output = nullptr) const;

    QTemporaryDir dir_;
    QString bin_;
    QString user_;
    bool running_ = false;
    int tlsPort_ = 0;
    QString problem_;
};

}  // namespace vexlon::test
