// Fakes of the platform interfaces: a pinned clock, a scripted random source, scripted
// dialogs, in-memory serial ports and a serial device list.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/dialogs.h"
#include "core/random.h"
#include "core/serial.h"

namespace vexlon::test {

// A pinned clock whose waits let the world move as the window's nested event loop does: a wait
// runs, in time order, every scripted event that falls due before it ends (bytes arriving, a
// hang-up, a receive error), and the 10-ms step at every multiple of 10 ms it passes.
class FakeClock : public Clock {
  public:
    std::string time = "09:30:15";
    std::string date = "2024/7/5";
    std::uint64_t ms = 0;
    // Run at every multiple of 10 ms a wait passes: the 10-ms timer, and whatever the ports
    // have delivered by then. Empty: a wait delivers only the scripted events.
    std::function<void()> onTenMs;
    int waits = 0;

    std::string LongTime() override { return time; }
    std::string ShortDate() override { return date; }
    std::uint64_t Milliseconds() override { return ms; }
    std::int64_t utcBase = 1720171815000;  // 2024-07-05 09:30:15 UTC
    std::int64_t UtcMilliseconds() override { return utcBase + static_cast<std::int64_t>(ms); }
    void Wait(unsigned milliseconds) override;

    // Schedules an event delay ms from now; events due at the same time run in the order given.
    void After(std::uint64_t delay, std::function<void()> event);
    // Events scheduled and not yet run.
    std::size_t Pending() const { return events_.size(); }

  private:
    std::multimap<std::uint64_t, std::function<void()>> events_;
};

// Random values from a fixed generator, or a constant when one is set.
class FakeRandom : public Random {
  public:
    std::optional<std::uint32_t> constant;
    XorShiftRandom generator{12345};
    std::uint32_t Below(std::uint32_t bound) override {
        if (constant) return *constant % bound;
        return generator.Below(bound);
    }
};

struct BoxRecord {
    std::string text;
    BoxIcon icon;
    BoxButtons buttons;
    BoxAnswer answer = BoxAnswer::Ok;  // what the script answered
};

class FakeDialogs : public Dialogs {
  public:
    std::vector<BoxRecord> boxes;
    std::deque<BoxAnswer>
        answers;  // answers for Yes/Abort and Yes/No boxes; Abort or No when empty
    std::deque<std::optional<FileDialogResult>> openAnswers;
    std::deque<std::optional<FileDialogResult>> saveAnswers;
    std::vector<FileDialogRequest> openRequests;
    std::vector<FileDialogRequest> saveRequests;
    // Scripts for modal forms, by form name; the script plays the operator.
    std::map<std::string, std::function<void(ModalForm&)>> modalScripts;
    std::vector<std::string> modalShown;
    int beeps = 0;
    std::string clipboard;
    // Called when a box opens, before it is answered (to deliver bytes meanwhile, say).
    std::function<void(const BoxRecord&)> onBox;
    // With a clock, every box stays open this long before it is answered: the clock's wait
    // lets the line go on meanwhile, as the box's own event loop does.
    FakeClock* clock = nullptr;
    unsigned boxOpenMs = 0;

    BoxAnswer MessageBox(const std::string& text, BoxIcon icon, BoxButtons buttons) override;
    std::optional<FileDialogResult> OpenFile(const FileDialogRequest& request) override;
    std::optional<FileDialogResult> SaveFile(const FileDialogRequest& request) override;
    void ShowModal(ModalForm& form) override;
    void Beep() override { ++beeps; }
    void SetClipboard(const std::string& text) override { clipboard = text; }
};

// An in-memory port: records what is written and delivers nothing by itself.
class FakeSerialPort : public SerialPort {
  public:
    std::string name;
    bool open = false;
    bool failOpen = false;
    std::vector<std::uint8_t> written;
    int writes = 0;
    // When set, every write is also handed here (a unit model answers through it).
    std::function<void(const std::uint8_t*, std::size_t)> onWrite;

    void SetName(const std::string& portName) override { name = portName; }
    const std::string& Name() const override { return name; }
    bool Open() override {
        open = !failOpen;
        return open;
    }
    std::function<void()> onClose;
    void Close() override {
        open = false;
        if (onClose) onClose();
    }
    bool IsOpen() const override { return open; }
    bool Write(const std::uint8_t* data, std::size_t length) override;
    // Plays a port with bytes still queued: true once nothing is left. Unset: nothing queued.
    std::function<bool(unsigned waitMs)> onWriteOut;
    bool WriteOut(unsigned waitMs) override { return onWriteOut ? onWriteOut(waitMs) : true; }
};

class FakeSerialDevices : public SerialDevices {
  public:
    std::vector<SerialDevice> devices;
    std::vector<std::string> busy;       // ports another program holds open
    std::vector<std::string> forbidden;  // ports the user may not open
    std::vector<SerialDevice> List() override { return devices; }
    bool TestOpen(const std::string& portName) override;
    PortAccess Probe(const std::string& portName) override;
};

}  // namespace vexlon::test
