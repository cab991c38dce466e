// A TCP relay between a program under test and a test's PostgreSQL server (its Unix socket),
// which the test tells to fail the way a network or a server fails: the answer to a COMMIT
// lost after the server committed, a connection cut in the middle of a transaction, a server
// that takes connections and never answers. It reads the frontend/backend protocol only as far
// as needed to know which answer belongs to which statement. A thread of its own serves the
// connections, so it keeps relaying while a test waits for a child process or runs a window's
// event loop.
#pragma once

#include <QString>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vexlon::test {

class PgRelay {
  public:
    // What the relay does to the next transaction begun on any connection, once.
    enum class Fault {
        // COMMIT reaches the server, which commits; its answer is dropped and the client's
        // connection closed, so the client cannot know the transaction went in.
        DropCommitAnswer,
        // The transaction's first statement that does something (not a PREPARE) reaches the
        // server; once the server has run it, both sides are closed without its answer.
        Cut,
        // That statement reaches the server, and then the relay stalls as Stall() does.
        Stall,
    };

    // What the relay has seen and done so far.
    struct Seen {
        int connections = 0;  // accepted from clients
        int transactions = 0;
        int commits = 0;  // passed to the server
        int commitAnswersDropped = 0;
        int cuts = 0;
        int stalls = 0;     // times the relay began to stall
        int heldReads = 0;  // reads of a client's bytes that a stall kept from the server
    };

    // Listens on 127.0.0.1 on a free port, relaying to the server whose socket is in folder.
    explicit PgRelay(const QString& socketFolder, int serverPort = 5432);
    PgRelay(const PgRelay&) = delete;
    PgRelay& operator=(const PgRelay&) = delete;
    ~PgRelay();

    bool Running() const { return thread_.joinable(); }
    int Port() const { return port_; }
    // postgresql://127.0.0.1:PORT/records?user=USER
    QString Url(const QString& user) const;

    void Arm(Fault fault);
    // Accepts connections and never answers; connections already open stop passing bytes.
    void Stall();
    // Back to passing bytes. The connections a stall held are closed, as a server that was
    // restarted has forgotten them.
    void Pass();

    Seen Counts() const;
    // Blocks until done holds for what the relay has seen, or limitMs have passed; whether it
    // holds. For tests without an event loop to run meanwhile.
    bool WaitUntil(const std::function<bool(const Seen&)>& done, int limitMs) const;
    // The last messages and events, one a line, for a failing test to show.
    std::string Trace() const;

  private:
    struct Connection;
    void Serve();
    void Accept();
    void ReadClient(Connection& c);
    void ReadServer(Connection& c);
    void FromClient(Connection& c, const std::string& message);
    void FromServer(Connection& c, char type, const std::string& message);
    void Close(Connection& c);
    void Note(const Connection& c, const std::string& what);

    int listener_ = -1;
    int port_ = 0;
    int wake_[2] = {-1, -1};  // a pipe: a byte on it makes the thread look at the commands
    std::string serverSocket_;
    std::thread thread_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stopping_ = false;
    bool stalled_ = false;
    std::optional<Fault> armed_;
    Seen seen_;
    std::deque<std::string> trace_;
    std::vector<std::unique_ptr<Connection>> connections_;  // the thread's own
    int nextId_ = 1;
};

}  // namespace vexlon::test
