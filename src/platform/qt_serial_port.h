// One channel's serial port on a real device (a USB serial adapter or a pseudo-terminal),
// driven by QSerialPort on the thread that created it. Received bytes, receive errors and the
// hang-up are delivered from that thread's event loop, in the order they occurred.
#pragma once

#include <QObject>
#include <QSerialPort>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/serial.h"
#include "platform/low_latency.h"

namespace vexlon {

class QtSerialPort final : public QObject, public SerialPort {
    Q_OBJECT

  public:
    // Where the port's events go. The first three are called from the event loop, never from
    // inside Open, Close or Write, so a handler may use the port freely.
    struct Events {
        std::function<void(const std::uint8_t*, std::size_t)> received;  // at most 65535 bytes
        std::function<void()> receiveError;
        std::function<void()> hangup;
        // Called from Open for a line setting a pseudo-terminal refused (it has no DTR or RTS);
        // the port is open all the same.
        std::function<void(const std::string&)> diagnostic;
        // Called from Open with a line for the operator's information log: a line setting a
        // serial device refused (the port then stays closed, so that a unit is never driven at
        // other settings than the link's), or advice on the port.
        std::function<void(const std::string&)> information;
    };

    explicit QtSerialPort(QObject* parent = nullptr);
    ~QtSerialPort() override;

    void SetEvents(Events events) { events_ = std::move(events); }
    // The latency advice of the run, shared with the program's other ports.
    void ShareLatencyAdvice(std::shared_ptr<RunLatencyAdvice> advice) {
        latency_.ShareRunAdvice(std::move(advice));
    }
    // With false, a pseudo-terminal is held to every line setting like a serial device.
    void SetPseudoTerminalTolerance(bool tolerate) { ptyTolerance_ = tolerate; }
    const Events& GetEvents() const { return events_; }

    void SetName(const std::string& portName) override;
    const std::string& Name() const override { return name_; }
    bool Open() override;
    bool WriteOut(unsigned waitMs) override;
    // Names the port on standard error when bytes are still unsent at the close.
    void Close() override;
    bool IsOpen() const override;
    bool Write(const std::uint8_t* data, std::size_t length) override;

  private:
    enum class Kind { Bytes, ReceiveError, Hangup };
    struct Event {
        Kind kind;
        std::vector<std::uint8_t> bytes;
    };

    struct Refusal {
        std::string setting;
        std::string why;
    };

    void ApplyLineSettings();
    bool OpenTolerant(std::vector<Refusal>& refusals);
    void Refuse(const char* setting, std::vector<Refusal>& refusals);
    bool AcceptRefusals(const std::vector<Refusal>& refusals);
    bool IsPseudoTerminal() const;
    void OnReadyRead();
    void OnError(QSerialPort::SerialPortError error);
    bool DeviceHungUp() const;
    // Bytes the driver still holds for the line (0 where that cannot be asked).
    std::size_t DriverQueue() const;
    void Post(Kind kind);
    void Drain();
    void Deliver(Event& event);

    QSerialPort port_;
    AdapterLatency latency_;
    std::string name_;
    Events events_;
    std::deque<Event> pending_;
    bool drainPosted_ = false;
    bool hangupSeen_ = false;  // from the first sign of a hang-up until the next open
    bool ptyTolerance_ = true;
};

}  // namespace vexlon
