// The latency timer of a USB serial adapter. The adapter holds the bytes it receives until a USB
// packet fills or its timer expires (16 ms by default), and every request of the link waits for
// a reply, so a long timer stretches every round trip. While a port is open the host asks the
// adapter's driver for its shortest timer and gives the driver's own setting back on close;
// where that cannot be done and the timer stays long, the operator is told how to set it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#ifdef _WIN32
#include "platform/windows/serial_map.h"
#endif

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

// A port whose adapter keeps a timer longer than 1 ms, and that timer.
struct LongLatencyTimer {
    std::string port;
    int ms = 0;
};

// The advice for adapters whose timer the operator sets in Device Manager (Windows): one line
// that names every port given, with its timer.
std::string DeviceManagerAdvice(const std::vector<LongLatencyTimer>& timers);

// The advice of one program run, shared by its ports. Every run log would otherwise hold the
// same long advice once for each port; so it is written once, when the first port of the run
// opens with a long timer, and names every port of the run whose adapter keeps one.
class RunLatencyAdvice {
  public:
    // The adapter's timer in milliseconds, -1 when it is not known (no such adapter).
    using TimerOf = std::function<int(const std::string& portName)>;
    // The ports the run opens: the ports of the units found.
    using RunPorts = std::function<std::vector<std::string>()>;

    // Without a reader, the system's record of the adapters: the registry on Windows; elsewhere
    // none, where the host shortens the timer itself.
    explicit RunLatencyAdvice(TimerOf timerOf = {});
    void SetRunPorts(RunPorts ports) { runPorts_ = std::move(ports); }

    // The port has opened: the line for the information log the first time a port of the run
    // has a long timer; empty otherwise.
    std::string Opened(const std::string& portName);

  private:
    TimerOf timerOf_;
    RunPorts runPorts_;
    bool given_ = false;
};

#ifdef _WIN32
// The LatencyTimer the FTDI driver keeps for the port among the devices under busKey (by
// default the driver's enumeration key of the machine); -1 when no device has that port.
int RegistryLatencyTimerMs(
    const std::string& portName, RegistryRoot root = RegistryRoot::LocalMachine,
    const std::wstring& busKey = L"SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS");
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
    // log when the adapter keeps a long timer and that has not been said before; empty
    // otherwise. On Linux that is said once for the port, with the driver's refusal; on
    // Windows once for the run, through the run's shared advice.
    std::string Opened(const std::string& portName, std::intptr_t handle);
    // Right before the port closes, while the handle is still valid.
    void Closing();
    // The run's advice, which the other ports of the run share; by default the port has one of
    // its own.
    void ShareRunAdvice(std::shared_ptr<RunLatencyAdvice> advice) {
        runAdvice_ = std::move(advice);
    }

  private:
#ifdef __linux__
    std::string Advise(const std::string& text);

    std::unique_ptr<SerialDescriptors> calls_;
    int fd_ = -1;
    bool raised_ = false;  // this object set the low-latency flag and owes its reset
    bool advised_ = false;
#endif
    std::shared_ptr<RunLatencyAdvice> runAdvice_ = std::make_shared<RunLatencyAdvice>();
};

}  // namespace vexlon
