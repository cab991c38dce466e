/*
 * Gives the test a pseudo-terminal's master and hands out its slave path; Send writes to the
 * master, Receive drains it through PumpUntil, and CloseMaster ends it early or at destruction.
 */
#include "test_pty.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace vexlon::test {

TestPty::TestPty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    char name[128];
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 ||
        ptsname_r(master_, name, sizeof name) != 0)
        throw std::runtime_error("cannot make a pseudo-terminal");
    path_ = name;
}

void TestPty::Send(const Bytes& bytes) {
    if (::write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("pseudo-terminal write failed");
}

Bytes TestPty::Receive(std::size_t count, int deadlineMs) {
    Bytes got;
    PumpUntil(
        [&] {
            std::uint8_t buffer[4096];
            ssize_t n;
            // The master is non-blocking, so this drain stops once nothing is left, and PumpUntil
            // calls it again until count bytes have come or the deadline passes; it may return
            // more than count.
            while ((n = ::read(master_, buffer, sizeof buffer)) > 0)
                got.insert(got.end(), buffer, buffer + n);
            return got.size() >= count;
        },
        deadlineMs);
    return got;
}

termios TestPty::Attributes() const {
    termios t{};
    tcgetattr(master_, &t);
    return t;
}

void TestPty::CloseMaster() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
}

}  // namespace vexlon::test
