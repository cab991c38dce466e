// A pseudo-terminal whose slave side stands for a unit's serial port. The server keeps a slave
// descriptor of its own open so that the master does not report a hang-up whenever no host has
// the port open; closing both ends is how a unit "unplugs".
#pragma once

#include <cstddef>
#include <string>

#include "unit_port.h"

namespace vexlon::sim {

class PseudoTerminal final : public UnitPort {
  public:
    PseudoTerminal() = default;
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
    ~PseudoTerminal() override { Close(); }

    // Opens a master (non-blocking) and its slave in raw mode, so bytes pass unchanged.
    bool Open(std::string& error) override;
    void Close() override;
    bool IsOpen() const override { return master_ >= 0; }
    // The slave's device path, e.g. /dev/pts/4: the host and the server name it alike.
    const std::string& HostName() const override { return path_; }
    const std::string& ServedName() const override { return path_; }

    std::size_t Read(std::uint8_t* buffer, std::size_t size) override;
    PortWrite Write(const std::uint8_t* data, std::size_t size) override;
    std::size_t Unread() const override;
    void DropUnread() override;
    int PollFd() const override { return master_; }

  private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

}  // namespace vexlon::sim
