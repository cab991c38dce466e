// The latency timer of a USB serial adapter. The adapter holds the bytes it receives until a USB
// packet fills or its timer expires (16 ms by default), and every request of the link waits for
// a reply, so a long timer stretches every round trip. While a port is open the host asks the
// adapter's driver for its shortest timer and gives the driver's own setting back on close;
// where that cannot be done and the timer stays long, the operator is told once how to set it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

#ifdef __linux__
struct serial_struct;
#endif

namespace vexlon {

#ifdef __linux__

// What the low-latency request needs of the system. The real calls are ioctl on the port's
// descriptor and reads in /sys/class/tty.
class SerialDescriptors {
  public:
    virtual ~SerialDescriptors() = default;
    // ioctl TIOCGSERIAL / TIOCSSERIAL: 0, or the errno of the failure.
    virtual int GetSerial(int fd, serial_struct& info) = 0;
    virtual int SetSerial(int fd, const serial_struct& info) = 0;
    // The kernel driver of the port's device ("ftdi_sio"); empty when it has none.
    virtual std::string Driver(const std::string& portName) = 0;
    // The adapter's latency timer in milliseconds; -1 when it cannot be read.
    virtual int LatencyTimerMs(const std::string& portName) = 0;
};

// The system's calls; ttyClassFolder is where the ttys' sysfs folders are.
std::unique_ptr<SerialDescriptors> SystemSerialDescriptors(
    const std::string& ttyClassFolder = "/sys/class/tty");

#endif

// A port's native handle as Opened takes it: a descriptor on Unix, a HANDLE on Windows.
template <typename Handle>
std::intptr_t NativeHandle(Handle handle) {
    if constexpr (std::is_pointer_v<Handle>)
        return reinterpret_cast<std::intptr_t>(handle);
    else
        return static_cast<std::intptr_t>(handle);
}

class AdapterLatency {
  public:
    AdapterLatency();
#ifdef __linux__
    explicit AdapterLatency(std::unique_ptr<SerialDescriptors> calls);
#endif
    ~AdapterLatency();
    AdapterLatency(const AdapterLatency&) = delete;
    AdapterLatency& operator=(const AdapterLatency&) = delete;

    // Right after the port opened, with its native handle. Returns a line for the information
    // log when the adapter keeps a long timer and this object has not said so before; empty
    // otherwise.
    std::string Opened(const std::string& portName, std::intptr_t handle);
    // Right before the port closes, while the handle is still valid.
    void Closing();

  private:
    std::string Advise(const std::string& text);

#ifdef __linux__
    std::unique_ptr<SerialDescriptors> calls_;
    int fd_ = -1;
    bool raised_ = false;  // this object set the low-latency flag and owes its reset
#endif
    bool advised_ = false;
};

}  // namespace vexlon
