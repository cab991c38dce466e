#include "pty_relay.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace vexlon::test {

namespace {

// Opens a master and its slave, the slave in raw mode; false when the system has none to give.
bool OpenPty(int& master, int& slave, std::string& path) {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    char name[128];
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 ||
        ptsname_r(master, name, sizeof name) != 0)
        return false;
    path = name;
    slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios t{};
    if (slave < 0 || tcgetattr(slave, &t) != 0) return false;
    cfmakeraw(&t);
    return tcsetattr(slave, TCSANOW, &t) == 0;
}

}  // namespace

PtyRelay::PtyRelay() {
    for (int i = 0; i < 2; ++i)
        if (!OpenPty(masters_[i], slaves_[i], paths_[i])) return;
    if (::pipe2(stop_.data(), O_CLOEXEC) != 0) return;
    thread_ = std::thread([this] { Relay(); });
}

PtyRelay::~PtyRelay() {
    if (thread_.joinable()) {
        const char byte = 1;
        if (::write(stop_[1], &byte, 1) == 1)
            thread_.join();
        else
            thread_.detach();
    }
    for (const auto* fds : {&masters_, &slaves_, &stop_})
        for (int fd : *fds)
            if (fd >= 0) ::close(fd);
}

// Each direction keeps what its far master has not taken yet and stops reading while it holds
// a full terminal buffer's worth, as a line's flow would.
void PtyRelay::Relay() {
    constexpr std::size_t kHold = 4096;
    std::array<std::vector<char>, 2> pending;  // [i]: read from master i, for the other
    for (;;) {
        pollfd fds[3] = {{stop_[0], POLLIN, 0}, {masters_[0], 0, 0}, {masters_[1], 0, 0}};
        for (int i = 0; i < 2; ++i) {
            if (pending[i].size() < kHold) fds[1 + i].events |= POLLIN;
            if (!pending[1 - i].empty()) fds[1 + i].events |= POLLOUT;
        }
        if (::poll(fds, 3, -1) < 0) continue;
        if (fds[0].revents) return;
        for (int i = 0; i < 2; ++i) {
            char buffer[4096];
            const ssize_t n = ::read(masters_[i], buffer, sizeof buffer);
            if (n > 0) pending[i].insert(pending[i].end(), buffer, buffer + n);
        }
        for (int i = 0; i < 2; ++i) {
            std::vector<char>& out = pending[1 - i];
            if (out.empty()) continue;
            const ssize_t n = ::write(masters_[i], out.data(), out.size());
            if (n > 0) out.erase(out.begin(), out.begin() + n);
        }
    }
}

}  // namespace vexlon::test
