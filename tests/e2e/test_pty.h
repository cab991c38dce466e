// A pseudo-terminal made by the test: the test holds the master and plays the device, the code
// under test opens the slave path as its serial port.
#pragma once

#include <termios.h>

#include <string>

#include "event_pump.h"
#include "frames.h"

namespace vexlon::test {

class TestPty {
  public:
    TestPty();
    TestPty(const TestPty&) = delete;
    TestPty& operator=(const TestPty&) = delete;
    ~TestPty() { CloseMaster(); }

    const std::string& Path() const { return path_; }
    void Send(const Bytes& bytes);
    // Reads what the port wrote, running the event loop until count bytes came or the
    // deadline passed.
    Bytes Receive(std::size_t count, int deadlineMs = kDeadlineMs);
    // The line settings the port's side has now.
    termios Attributes() const;
    // The device goes away: the port's side sees a hang-up.
    void CloseMaster();

  private:
    int master_ = -1;
    std::string path_;
};

}  // namespace vexlon::test
