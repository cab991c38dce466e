// The far end of a virtual COM-port pair (com0com or another driver) that serves a unit on
// Windows; the host opens the pair's other end. The port is opened for overlapped I/O so the
// server's one thread never waits in it: one read and one write are outstanding at most, each
// with an event the server's wait watches.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "unit_port.h"

namespace vexlon::sim {

class ComPort final : public UnitPort {
  public:
    ComPort(std::string servedName, std::string hostName);
    ComPort(const ComPort&) = delete;
    ComPort& operator=(const ComPort&) = delete;
    ~ComPort() override;

    // Opens \\.\<served name> at the line's settings: 1,000,000 baud, 8 data bits, no parity,
    // 2 stop bits, no flow control, raw bytes.
    bool Open(std::string& error) override;
    void Close() override;
    bool IsOpen() const override { return handle_ != INVALID_HANDLE_VALUE; }
    const std::string& HostName() const override { return hostName_; }
    const std::string& ServedName() const override { return servedName_; }

    std::size_t Read(std::uint8_t* buffer, std::size_t size) override;
    PortWrite Write(const std::uint8_t* data, std::size_t size) override;
    std::size_t Unread() const override;
    void DropUnread() override;
    void* ReadEvent() const override;
    void* WriteEvent() const override;

  private:
    enum class Reading { Idle, Read, WaitForByte, Failed };

    bool Configure(std::string& error);
    // Starts the next read; bytes that are there at once land in the buffer.
    void StartRead();
    // Ends a read or a wait that has completed; false while it is still pending.
    bool FinishRead();
    bool FinishWrite();
    void ReadFailed(const char* what);
    void WriteFailed();  // says so once

    std::string servedName_;
    std::string hostName_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    OVERLAPPED readOv_{};
    OVERLAPPED writeOv_{};
    Reading reading_ = Reading::Idle;
    DWORD events_ = 0;  // what a wait for a byte reports
    std::uint8_t in_[4096];
    std::size_t inBegin_ = 0;
    std::size_t inEnd_ = 0;
    std::uint8_t out_[4096];
    DWORD writing_ = 0;  // bytes of the outstanding write; 0: none
    bool writeFailed_ = false;
};

}  // namespace vexlon::sim
