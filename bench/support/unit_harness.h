// Eight in-process programmer-unit models driven by a host in the same process, for the
// benchmarks of the host's own work. The host's writes go straight into the units; what the
// units answer waits in a queue until Pump hands it to the host's real receive path. Nothing
// blocks and nothing runs on another thread.
#pragma once

#include <time.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "unit/unit_model.h"

namespace vexlon::bench {

inline constexpr int kChannels = 8;

// The calling thread's CPU time, so that other load on the machine does not count.
struct CpuClock {
    using duration = std::chrono::nanoseconds;
    using time_point = std::chrono::time_point<CpuClock, duration>;
    static time_point now() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return time_point(duration(std::int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec));
    }
};

// A fixed time of day whose millisecond count moves only by what the host waits.
class StillClock : public Clock {
  public:
    std::string LongTime() override { return "09:30:15"; }
    std::string ShortDate() override { return "2024/7/5"; }
    std::uint64_t Milliseconds() override { return ms; }
    void Wait(unsigned wait) override { ms += wait; }
    std::uint64_t ms = 0;
};

// Gives every message box one answer, and shows its text on stderr where asked to.
class SilentDialogs : public Dialogs {
  public:
    SilentDialogs(BoxAnswer answer, bool printBoxes) : answer_(answer), print_(printBoxes) {}
    BoxAnswer MessageBox(const std::string& text, BoxIcon, BoxButtons) override;
    std::optional<FileDialogResult> OpenFile(const FileDialogRequest&) override { return {}; }
    std::optional<FileDialogResult> SaveFile(const FileDialogRequest&) override { return {}; }
    void ShowModal(ModalForm&) override {}
    void Beep() override {}
    void SetClipboard(const std::string&) override {}

  private:
    BoxAnswer answer_;
    bool print_;
};

// One serial device per channel, COM1 to COM8, each of which opens.
class Devices : public SerialDevices {
  public:
    std::vector<SerialDevice> List() override;
    bool TestOpen(const std::string&) override { return true; }
};

// A port straight into a unit model. With unitTime set, the CPU time the unit spends answering
// inside the host's writes is added there, so that it can be kept apart from the host's.
class UnitPort : public SerialPort {
  public:
    sim::UnitModel* unit = nullptr;
    CpuClock::duration* unitTime = nullptr;
    std::string name;
    bool open = false;
    void SetName(const std::string& n) override { name = n; }
    const std::string& Name() const override { return name; }
    bool Open() override { return open = true; }
    void Close() override { open = false; }
    bool IsOpen() const override { return open; }
    bool Write(const std::uint8_t* data, std::size_t n) override;
};

struct HarnessOptions {
    BoxAnswer boxAnswer = BoxAnswer::Ok;
    bool printBoxes = false;
    std::size_t queueReserve = 0;  // bytes set aside at once for each unit's answers
    bool timeUnits = false;        // add the units' CPU time to UnitHarness::unitTime
};

// The host and its eight units. The host starts without a part or an image; the benchmark sets
// those up before it calls DiscoverAndPump.
struct UnitHarness {
    explicit UnitHarness(const HarnessOptions& options);
    UnitHarness(const UnitHarness&) = delete;
    UnitHarness& operator=(const UnitHarness&) = delete;

    // Fills the first `bytes` of the image with a pattern that is neither blank nor repetitive,
    // and marks it loaded.
    void LoadPatternImage(std::size_t bytes);
    // Confirms a part of the first family's table entry 10 with the given flash size and 1 KB of
    // EEPROM; the family-dependent fields are left to the caller.
    void ChoosePart(std::uint16_t flashSizeKB);
    // Finds the units on all eight channels and lets them answer.
    void DiscoverAndPump();
    // Hands what the units have sent to the host, until they send nothing more.
    void Pump();

    StillClock clock;
    XorShiftRandom random;
    SilentDialogs dialogs;
    Devices devices;
    std::array<UnitPort, kChannels> ports;
    std::array<std::unique_ptr<sim::UnitModel>, kChannels> units;
    std::array<std::vector<std::uint8_t>, kChannels> queued, delivering;
    std::unique_ptr<Host> host;
    CpuClock::duration unitTime{};
};

}  // namespace vexlon::bench
