// The serial ports as the core sees them. The platform layer implements these with real
// devices; tests use in-memory fakes. Received bytes, receive errors and hang-ups come back
// as calls into the Host on the one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vexlon {

class SerialPort {
  public:
    virtual ~SerialPort() = default;
    virtual void SetName(const std::string& portName) = 0;
    virtual const std::string& Name() const = 0;
    // Opens with the link's line settings: 1,000,000 baud, 8N2, no flow control, DTR/RTS off.
    virtual bool Open() = 0;
    // Writes out what is still queued for the port, waiting at most waitMs; true when nothing
    // is left to send, or nothing can be sent any more (closed, hung up).
    virtual bool WriteOut(unsigned waitMs) {
        (void)waitMs;
        return true;
    }
    // Closes at once: what WriteOut has not sent by then is lost.
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Copies the bytes and returns at once; false (and nothing sent) when the port is closed.
    virtual bool Write(const std::uint8_t* data, std::size_t length) = 0;
};

struct SerialDevice {
    std::string deviceName;  // e.g. "\Device\VCP0"
    std::string portName;    // e.g. "COM5" or "/dev/ttyUSB0"
    // The unit's socket where the system tells one that outlasts the port's name (an adapter's
    // serial number, its physical path); empty: the port name is all there is.
    std::string socket{};
    bool operator==(const SerialDevice&) const = default;
};

// The identity the hold and the per-socket figures go by.
inline const std::string& SocketName(const SerialDevice& device) {
    return device.socket.empty() ? device.portName : device.socket;
}

// What a test-open of a port found.
enum class PortAccess {
    Usable,        // opened exclusively for reading and writing
    Refused,       // gone, or not a serial port, or held by another program (see InUse)
    InUse,         // held by another program, where the system tells so
    NoPermission,  // the user may not open it (on Linux: not in the group that owns it)
};

class SerialDevices {
  public:
    virtual ~SerialDevices() = default;
    virtual std::vector<SerialDevice> List() = 0;
    // True when the port can be opened exclusively for reading and writing right now.
    virtual bool TestOpen(const std::string& portName) = 0;
    // The test-open, telling a port the user may not open from one that is merely refused.
    virtual PortAccess Probe(const std::string& portName) {
        return TestOpen(portName) ? PortAccess::Usable : PortAccess::Refused;
    }
};

}  // namespace vexlon
