// Another program that holds a serial port open, as a terminal program would: a child process
// (this test program started with --hold-port) that opens the port until it is let go.
#pragma once

#include <QProcess>
#include <string>

namespace vexlon::test {

class PortHolder {
  public:
    // Returns once the child holds the port (or has failed to open it: Holding() tells).
    explicit PortHolder(const std::string& portPath);
    ~PortHolder() { Release(); }
    bool Holding() const { return holding_; }
    void Release();

  private:
    QProcess child_;
    bool holding_ = false;
};

// The child's side: opens the port, says so on standard output and keeps it until standard
// input closes. Returns the exit code.
int HoldPort(const char* portPath);

}  // namespace vexlon::test
