#include "pg_relay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace vexlon::test {

namespace {

// Start-up packets that ask for encryption: the server answers each with one byte, not a
// message, and the real start-up packet follows.
constexpr std::uint32_t kSslRequest = 80877103;
constexpr std::uint32_t kGssRequest = 80877104;
constexpr std::uint32_t kCancelRequest = 80877102;
constexpr std::size_t kTraceLines = 400;

std::uint32_t BigEndian32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i)
        v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    return v;
}

// A simple query's text, upper case, without the blanks and semicolon around it.
std::string QueryText(const std::string& message) {
    const std::size_t end = message.find('\0', 5);
    std::string text = message.substr(5, end == std::string::npos ? std::string::npos : end - 5);
    while (!text.empty() &&
           (std::isspace(static_cast<unsigned char>(text.back())) || text.back() == ';'))
        text.pop_back();
    const auto first = std::find_if(text.begin(), text.end(), [](char ch) {
        return !std::isspace(static_cast<unsigned char>(ch));
    });
    text.erase(text.begin(), first);
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char ch) { return static_cast<char>(std::toupper(ch)); });
    return text;
}

bool StartsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

// Sends what the socket takes now; false when the peer is gone.
bool Flush(int fd, std::string& out) {
    while (!out.empty()) {
        const ssize_t n = ::send(fd, out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            out.erase(0, static_cast<std::size_t>(n));
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            return true;
        } else {
            return false;
        }
    }
    return true;
}

// Appends what the socket holds; false when the peer has closed it.
bool Drain(int fd, std::string& in) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            in.append(buffer, static_cast<std::size_t>(n));
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            return true;
        } else {
            return false;
        }
    }
}

}  // namespace

struct PgRelay::Connection {
    int id = 0;
    int client = -1;
    int server = -1;
    bool closed = false;
    // A stall holds the connection: nothing passes, and a Pass() closes it.
    bool held = false;
    std::string fromClient, fromServer;  // read, not yet whole messages
    std::string toClient, toServer;      // whole messages, not yet taken by the socket
    bool startup = true;                 // the client's next message has no type byte
    int oneByteAnswers = 0;              // encryption requests the server has still to answer
    // Statements sent and answers finished ('Z'): the answer to the n-th statement is what the
    // server sends while n - 1 answers are finished.
    int statements = 0;
    int answers = 0;
    bool inTransaction = false;
    bool acted = false;  // a statement that does something has passed in this transaction
    std::optional<Fault> fault;
    int dropAnswerOf = 0;  // the statement whose answer is dropped before the connection closes
    bool cutAfterDrop = false;  // that answer is the one to a cut statement, not to COMMIT
};

PgRelay::PgRelay(const QString& socketFolder, int serverPort)
    : serverSocket_((socketFolder + "/.s.PGSQL." + QString::number(serverPort)).toStdString()) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (listener_ < 0 ||
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 64) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
}

PgRelay::~PgRelay() {
    if (thread_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        const char byte = 1;
        if (::write(wake_[1], &byte, 1) == 1)
            thread_.join();
        else
            thread_.detach();
    }
    for (auto& c : connections_)
        Close(*c);
    for (int fd : {listener_, wake_[0], wake_[1]})
        if (fd >= 0) ::close(fd);
}

QString PgRelay::Url(const QString& user) const {
    return QString("postgresql://127.0.0.1:%1/records?user=%2").arg(port_).arg(user);
}

void PgRelay::Arm(Fault fault) {
    std::lock_guard lock(mutex_);
    armed_ = fault;
}

void PgRelay::Stall() {
    {
        std::lock_guard lock(mutex_);
        if (!stalled_) ++seen_.stalls;
        stalled_ = true;
    }
    changed_.notify_all();
    const char byte = 1;
    (void)!::write(wake_[1], &byte, 1);
}

void PgRelay::Pass() {
    {
        std::lock_guard lock(mutex_);
        stalled_ = false;
    }
    const char byte = 1;
    (void)!::write(wake_[1], &byte, 1);
}

PgRelay::Seen PgRelay::Counts() const {
    std::lock_guard lock(mutex_);
    return seen_;
}

bool PgRelay::WaitUntil(const std::function<bool(const Seen&)>& done, int limitMs) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(limitMs), [&] { return done(seen_); });
}

std::string PgRelay::Trace() const {
    std::lock_guard lock(mutex_);
    std::string out;
    for (const std::string& line : trace_)
        out += line + '\n';
    return out;
}

void PgRelay::Note(const Connection& c, const std::string& what) {
    trace_.push_back("#" + std::to_string(c.id) + " " + what);
    if (trace_.size() > kTraceLines) trace_.pop_front();
}

void PgRelay::Serve() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        // A stall holds every connection open now; once it is over they are closed.
        for (auto& c : connections_) {
            if (stalled_ && !c->held) {
                c->held = true;
                Note(*c, "held by a stall");
            } else if (!stalled_ && c->held) {
                Note(*c, "closed after the stall");
                Close(*c);
            }
        }
        connections_.erase(std::remove_if(connections_.begin(), connections_.end(),
                                          [](const auto& c) { return c->closed; }),
                           connections_.end());
        std::vector<pollfd> fds = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        for (const auto& c : connections_) {
            // A held connection is still read, so the test can see a client that talks into
            // the stall, but nothing is passed on.
            fds.push_back(
                {c->client,
                 static_cast<short>(POLLIN | (!c->held && !c->toClient.empty() ? POLLOUT : 0)), 0});
            fds.push_back({c->held ? -1 : c->server,
                           static_cast<short>(POLLIN | (c->toServer.empty() ? 0 : POLLOUT)), 0});
        }
        lock.unlock();
        const int ready = ::poll(fds.data(), fds.size(), -1);
        lock.lock();
        if (ready < 0) continue;
        if (fds[0].revents) {
            char bytes[64];
            while (::read(wake_[0], bytes, sizeof bytes) > 0) {
            }
        }
        if (fds[1].revents) Accept();
        // The connections polled are the first ones of the list; Accept adds at its end.
        for (std::size_t i = 0; 2 + 2 * i < fds.size(); ++i) {
            Connection& c = *connections_[i];
            if (c.closed) continue;
            if (fds[2 + 2 * i].revents) ReadClient(c);
            if (!c.closed && fds[3 + 2 * i].revents) ReadServer(c);
            if (c.closed || c.held) continue;
            if (!Flush(c.server, c.toServer) || !Flush(c.client, c.toClient)) {
                Note(c, "peer gone");
                Close(c);
            }
        }
        changed_.notify_all();
    }
}

void PgRelay::Accept() {
    for (;;) {
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0) return;
        auto c = std::make_unique<Connection>();
        c->id = nextId_++;
        c->client = client;
        ++seen_.connections;
        if (stalled_) {
            c->held = true;
            Note(*c, "accepted into a stall");
        } else {
            c->server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, serverSocket_.c_str(), sizeof address.sun_path - 1);
            if (c->server < 0 ||
                ::connect(c->server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                ::fcntl(c->server, F_SETFL, O_NONBLOCK) != 0) {
                Note(*c, std::string("server not reached: ") + std::strerror(errno));
                Close(*c);
                continue;
            }
            Note(*c, "accepted");
        }
        connections_.push_back(std::move(c));
    }
}

void PgRelay::ReadClient(Connection& c) {
    const std::size_t before = c.fromClient.size();
    const bool open = Drain(c.client, c.fromClient);
    if (c.held) {
        if (c.fromClient.size() > before) {
            ++seen_.heldReads;
            Note(c, "held " + std::to_string(c.fromClient.size() - before) + " byte(s)");
        }
        c.fromClient.clear();
        if (!open) {
            Note(c, "client closed while held");
            Close(c);
        }
        return;
    }
    for (;;) {
        std::size_t length;
        if (c.startup) {
            if (c.fromClient.size() < 4) break;
            length = BigEndian32(c.fromClient, 0);
        } else {
            if (c.fromClient.size() < 5) break;
            length = 1 + BigEndian32(c.fromClient, 1);
        }
        if (c.fromClient.size() < length) break;
        const std::string message = c.fromClient.substr(0, length);
        c.fromClient.erase(0, length);
        FromClient(c, message);
        if (c.closed) return;
    }
    if (!open) {
        // What the client said last (its Terminate) still goes to the server.
        Flush(c.server, c.toServer);
        Note(c, "client closed");
        Close(c);
    }
}

void PgRelay::FromClient(Connection& c, const std::string& message) {
    c.toServer += message;
    if (c.startup) {
        const std::uint32_t code = message.size() >= 8 ? BigEndian32(message, 4) : 0;
        if (code == kSslRequest || code == kGssRequest) {
            ++c.oneByteAnswers;
            Note(c, code == kSslRequest ? "SSL request" : "GSS request");
        } else if (code != kCancelRequest) {
            // The server's answer to the start-up ends with its first ReadyForQuery.
            c.startup = false;
            ++c.statements;
            Note(c, "start-up");
        }
        return;
    }
    const char type = message[0];
    if (type == 'S') ++c.statements;  // an extended-protocol exchange ends with a Sync
    if (type != 'Q') {
        Note(c, std::string("client '") + type + "'");
        return;
    }
    const int statement = ++c.statements;
    const std::string text = QueryText(message);
    Note(c, "Q " + text.substr(0, 80));
    if (StartsWith(text, "BEGIN") || StartsWith(text, "START TRANSACTION")) {
        ++seen_.transactions;
        c.inTransaction = true;
        c.acted = false;
        if (armed_) {
            c.fault = armed_;
            armed_.reset();
        }
        return;
    }
    if (text == "COMMIT" || text == "END") {
        ++seen_.commits;
        c.inTransaction = false;
        if (c.fault == Fault::DropCommitAnswer) {
            c.fault.reset();
            c.dropAnswerOf = statement;
            c.cutAfterDrop = false;
        }
        return;
    }
    if (StartsWith(text, "ROLLBACK") || StartsWith(text, "ABORT")) {
        c.inTransaction = false;
        return;
    }
    if (!c.inTransaction || c.acted || StartsWith(text, "PREPARE") ||
        StartsWith(text, "DEALLOCATE"))
        return;
    c.acted = true;
    if (c.fault == Fault::Cut) {
        c.fault.reset();
        c.dropAnswerOf = statement;
        c.cutAfterDrop = true;
    } else if (c.fault == Fault::Stall) {
        c.fault.reset();
        // The statement goes to the server before everything stops.
        Flush(c.server, c.toServer);
        if (!stalled_) ++seen_.stalls;
        stalled_ = true;
        Note(c, "stall begins");
    }
}

void PgRelay::ReadServer(Connection& c) {
    const bool open = Drain(c.server, c.fromServer);
    for (;;) {
        if (c.oneByteAnswers > 0) {
            if (c.fromServer.empty()) break;
            --c.oneByteAnswers;
            Note(c, std::string("server's answer to the encryption request: ") + c.fromServer[0]);
            c.toClient += c.fromServer[0];
            c.fromServer.erase(0, 1);
            continue;
        }
        if (c.fromServer.size() < 5) break;
        const std::size_t length = 1 + BigEndian32(c.fromServer, 1);
        if (c.fromServer.size() < length) break;
        const std::string message = c.fromServer.substr(0, length);
        c.fromServer.erase(0, length);
        FromServer(c, message[0], message);
        if (c.closed) return;
    }
    if (!open) {
        Flush(c.client, c.toClient);
        Note(c, "server closed");
        Close(c);
    }
}

void PgRelay::FromServer(Connection& c, char type, const std::string& message) {
    const int answering = c.answers + 1;
    if (type == 'Z') ++c.answers;
    if (answering != c.dropAnswerOf) {
        c.toClient += message;
        return;
    }
    if (type != 'Z') return;
    // The server has finished with the statement: committed, or run inside the transaction.
    if (c.cutAfterDrop) {
        ++seen_.cuts;
        Note(c, "cut after the server ran the statement");
    } else {
        ++seen_.commitAnswersDropped;
        Note(c, "answer to COMMIT dropped");
    }
    Close(c);
}

void PgRelay::Close(Connection& c) {
    if (c.closed) return;
    c.closed = true;
    for (int* fd : {&c.client, &c.server}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
    // A fault the connection took and never used waits for the next transaction.
    if (c.fault && !armed_) armed_ = c.fault;
    c.fault.reset();
}

}  // namespace vexlon::test
