// The system's side of the low-latency request on Linux: ioctl on the port's descriptor, and
// the port's device as /sys/class/tty shows it.
#include "platform/low_latency.h"

#ifdef __linux__
#include <linux/serial.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

namespace vexlon {

namespace {

namespace fs = std::filesystem;

class SystemDescriptors final : public SerialDescriptors {
  public:
    explicit SystemDescriptors(fs::path ttyClass) : ttyClass_(std::move(ttyClass)) {}

    int GetSerial(int fd, serial_struct& info) override {
        return ::ioctl(fd, TIOCGSERIAL, &info) == 0 ? 0 : errno;
    }
    int SetSerial(int fd, const serial_struct& info) override {
        return ::ioctl(fd, TIOCSSERIAL, &info) == 0 ? 0 : errno;
    }
    std::string Driver(const std::string& portName) override {
        const fs::path folder = TtyFolder(portName);
        if (folder.empty()) return {};
        std::error_code error;
        const fs::path driver = fs::canonical(folder / "device" / "driver", error);
        return error ? std::string() : driver.filename().string();
    }
    int LatencyTimerMs(const std::string& portName) override {
        const fs::path folder = TtyFolder(portName);
        if (folder.empty()) return -1;
        std::ifstream file(folder / "device" / "latency_timer");
        int ms = -1;
        if (!(file >> ms) || ms < 0) return -1;
        return ms;
    }

  private:
    // The port's tty folder: named as the tty itself, through any symbolic link such as
    // /dev/serial/by-id/...
    fs::path TtyFolder(const std::string& portName) const {
        std::error_code error;
        const fs::path device = fs::canonical(portName, error);
        if (error) return {};
        return ttyClass_ / device.filename();
    }

    fs::path ttyClass_;
};

}  // namespace

std::unique_ptr<SerialDescriptors> SystemSerialDescriptors(const std::string& ttyClassFolder) {
    return std::make_unique<SystemDescriptors>(ttyClassFolder);
}

AdapterLatency::AdapterLatency() : AdapterLatency(SystemSerialDescriptors()) {}

}  // namespace vexlon

#endif
