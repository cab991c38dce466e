/*
 * Opens a non-blocking pseudo-terminal master and keeps its slave open in raw mode at 1,000,000
 * baud with 2 stop bits. Reads and writes go through the master, while Unread and DropUnread look
 * at and flush the slave's input queue, which holds the bytes written towards the host that nobody
 * has read yet.
 */
#include "pseudo_terminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vexlon::sim {

namespace {

std::string Failure(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

bool PseudoTerminal::Open(std::string& error) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master_ < 0) {
        error = Failure("posix_openpt");
        return false;
    }
    char name[128];
    if (grantpt(master_) != 0 || unlockpt(master_) != 0 ||
        ptsname_r(master_, name, sizeof name) != 0) {
        error = Failure("pseudo-terminal set-up");
        Close();
        return false;
    }
    path_ = name;
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios t{};
    if (slave_ < 0 || tcgetattr(slave_, &t) != 0) {
        error = Failure(name);
        Close();
        return false;
    }
    // cfmakeraw turns off echo and line editing so bytes pass unchanged. CSTOPB adds the second
    // stop bit, and CLOCAL makes the line ignore modem control.
    cfmakeraw(&t);
    cfsetspeed(&t, B1000000);
    t.c_cflag |= CSTOPB | CLOCAL;
    if (tcsetattr(slave_, TCSANOW, &t) != 0) {
        error = Failure("raw mode");
        Close();
        return false;
    }
    return true;
}

std::size_t PseudoTerminal::Read(std::uint8_t* buffer, std::size_t size) {
    const ssize_t n = ::read(master_, buffer, size);
    return n > 0 ? static_cast<std::size_t>(n) : 0;  // EAGAIN, or EIO while no host has it open
}

PortWrite PseudoTerminal::Write(const std::uint8_t* data, std::size_t size) {
    const ssize_t n = ::write(master_, data, size);
    // EAGAIN means the buffer is full, and full tells the caller to wait for room. Any other error
    // reports nothing taken and not full.
    if (n < 0) return {0, errno == EAGAIN};
    return {static_cast<std::size_t>(n), false};
}

std::size_t PseudoTerminal::Unread() const {
    int queued = 0;
    if (slave_ < 0 || ::ioctl(slave_, FIONREAD, &queued) != 0 || queued < 0) return 0;
    return static_cast<std::size_t>(queued);
}

void PseudoTerminal::DropUnread() {
    if (slave_ >= 0) tcflush(slave_, TCIFLUSH);
}

void PseudoTerminal::Close() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
    // Resetting both to -1 makes a later Close, such as the destructor's after a failed Open, do
    // nothing.
    slave_ = master_ = -1;
}

}  // namespace vexlon::sim
