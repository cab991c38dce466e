#include "platform/low_latency.h"

#include <algorithm>

#ifdef __linux__
#include <linux/serial.h>

#include <cstring>
#endif

namespace vexlon {

std::string DeviceManagerAdvice(const std::vector<LongLatencyTimer>& timers) {
    if (timers.empty()) return {};
    const char* setting =
        " in Device Manager: the port's Properties, Port Settings, Advanced, "
        "Latency Timer.";
    if (timers.size() == 1)
        return timers[0].port + ": the USB serial adapter's latency timer is " +
               std::to_string(timers[0].ms) + " ms, which every reply waits for. Set it to 1 ms" +
               setting;
    std::string ports;
    for (const LongLatencyTimer& t : timers)
        ports += (ports.empty() ? "" : ", ") + t.port + " (" + std::to_string(t.ms) + " ms)";
    return ports +
           ": the USB serial adapters' latency timers are longer than 1 ms, which every reply "
           "waits for. Set each to 1 ms" +
           setting;
}

RunLatencyAdvice::RunLatencyAdvice(TimerOf timerOf) : timerOf_(std::move(timerOf)) {
#ifdef _WIN32
    if (!timerOf_) timerOf_ = [](const std::string& port) { return RegistryLatencyTimerMs(port); };
#endif
}

std::string RunLatencyAdvice::Opened(const std::string& portName) {
    if (given_ || !timerOf_) return {};
    const int ms = timerOf_(portName);
    if (ms <= 1) return {};
    given_ = true;
    // The ports of the run open one after another: the advice names them all at the first.
    std::vector<std::string> ports = runPorts_ ? runPorts_() : std::vector<std::string>{};
    if (std::find(ports.begin(), ports.end(), portName) == ports.end())
        ports.insert(ports.begin(), portName);
    std::vector<LongLatencyTimer> timers;
    for (const std::string& port : ports) {
        const bool named =
            std::any_of(timers.begin(), timers.end(),
                        [&port](const LongLatencyTimer& t) { return t.port == port; });
        const int timer = port == portName ? ms : timerOf_(port);
        if (!named && timer > 1) timers.push_back({port, timer});
    }
    return DeviceManagerAdvice(timers);
}

#ifdef __linux__

namespace {

// The driver whose adapters have the latency timer; it takes the low-latency flag for a timer
// of 1 ms.
constexpr const char* kFtdiDriver = "ftdi_sio";

std::string TimerText(int ms) {
    return ms > 0 ? "its " + std::to_string(ms) + "-ms latency timer" : "its latency timer";
}

}  // namespace

AdapterLatency::AdapterLatency(std::unique_ptr<SerialDescriptors> calls)
    : calls_(std::move(calls)) {}

AdapterLatency::~AdapterLatency() = default;

std::string AdapterLatency::Opened(const std::string& portName, std::intptr_t handle) {
    fd_ = static_cast<int>(handle);
    raised_ = false;
    if (fd_ < 0 || calls_->Driver(portName) != kFtdiDriver) return {};
    serial_struct info{};
    int error = calls_->GetSerial(fd_, info);
    if (error == 0 && (info.flags & ASYNC_LOW_LATENCY) != 0) return {};
    if (error == 0) {
        info.flags |= ASYNC_LOW_LATENCY;
        error = calls_->SetSerial(fd_, info);
    }
    serial_struct after{};
    if (error == 0) error = calls_->GetSerial(fd_, after);
    if (error == 0 && (after.flags & ASYNC_LOW_LATENCY) != 0) {
        raised_ = true;
        return {};
    }
    // A timer already at 1 ms (the udev rule) needs no low-latency flag.
    const int timerMs = calls_->LatencyTimerMs(portName);
    if (timerMs >= 0 && timerMs <= 1) return {};
    // A driver that takes the call without keeping the flag has refused it as well.
    const std::string why = error != 0 ? std::strerror(error) : "the flag was not kept";
    return Advise(portName + ": the USB serial adapter keeps " + TimerText(timerMs) +
                  " (its driver refused low latency: " + why +
                  "), which every reply waits for. Install the udev rule "
                  "99-vexlon-usb-latency.rules from the program's packaging folder to set "
                  "it to 1 ms.");
}

void AdapterLatency::Closing() {
    if (!raised_) return;
    raised_ = false;
    // The adapter may be gone already; then there is nothing to give back.
    serial_struct info{};
    if (calls_->GetSerial(fd_, info) != 0) return;
    info.flags &= ~ASYNC_LOW_LATENCY;
    calls_->SetSerial(fd_, info);
}

#elif !defined(_WIN32)

// No adapter setting is known on this system.
AdapterLatency::AdapterLatency() = default;
AdapterLatency::~AdapterLatency() = default;
std::string AdapterLatency::Opened(const std::string&, std::intptr_t) {
    return {};
}
void AdapterLatency::Closing() {}

#endif

#ifdef __linux__
std::string AdapterLatency::Advise(const std::string& text) {
    if (advised_) return {};
    advised_ = true;
    return text;
}
#endif

}  // namespace vexlon
