// A pseudo-terminal whose slave side stands for a unit's serial port. The server keeps a slave
// descriptor of its own open so that the master does not report a hang-up whenever no host has
// the port open; closing both ends is how a unit "unplugs".
#pragma once

#include <cstddef>
#include <string>

namespace vexlon::sim {

class PseudoTerminal {
  public:
    PseudoTerminal() = default;
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
    ~PseudoTerminal() { Close(); }

    // Opens a master (non-blocking) and its slave in raw mode, so bytes pass unchanged.
    bool Open(std::string& error);
    void Close();
    bool IsOpen() const { return master_ >= 0; }
    int Master() const { return master_; }
    // The device path the host opens, e.g. /dev/pts/4.
    const std::string& SlavePath() const { return path_; }
    // Bytes written to the host that no one has read yet.
    std::size_t Unread() const;
    // Drops the bytes no one has read.
    void DropUnread();

  private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

}  // namespace vexlon::sim
