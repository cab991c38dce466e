// The serial port a unit is served on, as the server's one thread sees it: nothing here waits.
// On POSIX systems it is a pseudo-terminal; on Windows the far end of a virtual COM-port pair.
// The server waits on what the port names below and then asks it again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vexlon::sim {

// What one write towards the host came to.
struct PortWrite {
    std::size_t taken = 0;  // bytes the port took
    bool full = false;      // the port takes no more until it has room again
};

class UnitPort {
  public:
    virtual ~UnitPort() = default;

    virtual bool Open(std::string& error) = 0;
    // The unit "unplugs": the host's end sees the line go.
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // The name the host opens the unit by, e.g. /dev/pts/4 or COM10.
    virtual const std::string& HostName() const = 0;
    // The name the server serves the unit on, for its messages.
    virtual const std::string& ServedName() const = 0;

    // Bytes the host sent, at most size of them; 0 when none are waiting.
    virtual std::size_t Read(std::uint8_t* buffer, std::size_t size) = 0;
    virtual PortWrite Write(const std::uint8_t* data, std::size_t size) = 0;
    // Bytes written to the host that it has not read yet.
    virtual std::size_t Unread() const = 0;
    // Drops the bytes the host has not read.
    virtual void DropUnread() = 0;

#ifdef _WIN32
    // Signalled when bytes from the host have come in, and when the port has room again after
    // a full write; null while nothing is pending.
    virtual void* ReadEvent() const = 0;
    virtual void* WriteEvent() const = 0;
#else
    // The descriptor to poll for bytes from the host and for room towards it; -1 once closed.
    virtual int PollFd() const = 0;
#endif
};

}  // namespace vexlon::sim
