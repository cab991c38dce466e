#include "platform/qt_serial_port.h"

#include <QtGlobal>
#include <utility>

#ifdef Q_OS_UNIX
#include <poll.h>
#endif

namespace vexlon {

namespace {

constexpr qint32 kBaudRate = 1'000'000;
// The most bytes one receive event carries.
constexpr std::size_t kMaxDelivery = 65535;

}  // namespace

QtSerialPort::QtSerialPort(QObject* parent) : QObject(parent) {
    connect(&port_, &QSerialPort::readyRead, this, &QtSerialPort::OnReadyRead);
    connect(&port_, &QSerialPort::errorOccurred, this, &QtSerialPort::OnError);
}

QtSerialPort::~QtSerialPort() {
    port_.disconnect(this);
    if (port_.isOpen()) port_.close();
}

void QtSerialPort::SetName(const std::string& portName) {
    name_ = portName;
}

void QtSerialPort::ApplyLineSettings() {
    port_.setBaudRate(kBaudRate);
    port_.setDataBits(QSerialPort::Data8);
    port_.setParity(QSerialPort::NoParity);
    port_.setStopBits(QSerialPort::TwoStop);
    port_.setFlowControl(QSerialPort::NoFlowControl);
}

bool QtSerialPort::Open() {
    if (port_.isOpen()) return true;
    pending_.clear();
    hangupSeen_ = false;
    port_.setPortName(QString::fromStdString(name_));
    ApplyLineSettings();
    if (!port_.open(QIODevice::ReadWrite) && !OpenTolerant()) {
        port_.clearError();
        return false;
    }
    // The modem lines can only be set on an open port.
    if (!port_.setDataTerminalReady(false)) Report("DTR off");
    if (!port_.setRequestToSend(false)) Report("RTS off");
    port_.clearError();
    if (std::string advice = latency_.Opened(name_, NativeHandle(port_.handle()));
        !advice.empty() && events_.information)
        events_.information(advice);
    return true;
}

// QSerialPort applies the line settings inside open and fails the open when the device refuses
// one. A device that exists and is free is opened with the toolkit's defaults instead, and the
// link's settings are applied one by one where the device takes them.
bool QtSerialPort::OpenTolerant() {
    const QSerialPort::SerialPortError error = port_.error();
    if (error == QSerialPort::DeviceNotFoundError || error == QSerialPort::PermissionError)
        return false;
    port_.clearError();
    port_.setBaudRate(QSerialPort::Baud9600);
    port_.setStopBits(QSerialPort::OneStop);
    if (!port_.open(QIODevice::ReadWrite)) return false;
    if (!port_.setBaudRate(kBaudRate)) Report("1000000 baud");
    if (!port_.setStopBits(QSerialPort::TwoStop)) Report("2 stop bits");
    return true;
}

void QtSerialPort::Report(const std::string& text) {
    if (events_.diagnostic)
        events_.diagnostic(name_ + ": " + text + " not applied (" +
                           port_.errorString().toStdString() + ")");
    port_.clearError();
}

void QtSerialPort::Close() {
    pending_.clear();
    if (port_.isOpen()) {
        latency_.Closing();
        port_.close();
    }
}

bool QtSerialPort::IsOpen() const {
    return port_.isOpen();
}

bool QtSerialPort::Write(const std::uint8_t* data, std::size_t length) {
    if (!port_.isOpen() || hangupSeen_) return false;
    const auto n = static_cast<qint64>(length);
    return port_.write(reinterpret_cast<const char*>(data), n) == n;
}

void QtSerialPort::OnReadyRead() {
    if (hangupSeen_) return;
    const QByteArray bytes = port_.readAll();
    if (bytes.isEmpty()) return;
    if (pending_.empty() || pending_.back().kind != Kind::Bytes)
        pending_.push_back({Kind::Bytes, {}});
    std::vector<std::uint8_t>& v = pending_.back().bytes;
    v.insert(v.end(), bytes.begin(), bytes.end());
    Post(Kind::Bytes);
}

// A USB adapter that is unplugged reports a resource error. A pseudo-terminal whose other side
// has closed reports a read error on every turn of the event loop while it stays open; the
// poll shows it hung up. Either way the port is closed and one hang-up is delivered.
void QtSerialPort::OnError(QSerialPort::SerialPortError error) {
    if (error == QSerialPort::NoError || !port_.isOpen() || hangupSeen_) return;
    if (error == QSerialPort::ResourceError || DeviceHungUp()) {
        hangupSeen_ = true;
        Post(Kind::Hangup);
    } else if (error == QSerialPort::ReadError) {
        Post(Kind::ReceiveError);
    }
}

bool QtSerialPort::DeviceHungUp() const {
#ifdef Q_OS_UNIX
    const int fd = static_cast<int>(port_.handle());
    if (fd < 0) return false;
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#else
    return false;
#endif
}

// Events are delivered from a queued call rather than from inside QSerialPort's notification,
// which suppresses further notifications until it returns: a handler that runs a nested event
// loop (a message box) would otherwise hold back every later byte of its port.
void QtSerialPort::Post(Kind kind) {
    if (kind != Kind::Bytes) {
        // One error stands for a burst of them until it has been delivered.
        if (!pending_.empty() && pending_.back().kind == kind) return;
        pending_.push_back({kind, {}});
    }
    if (drainPosted_) return;
    drainPosted_ = true;
    QMetaObject::invokeMethod(
        this, [this] { Drain(); }, Qt::QueuedConnection);
}

void QtSerialPort::Drain() {
    drainPosted_ = false;
    while (!pending_.empty()) {
        Event event = std::move(pending_.front());
        pending_.pop_front();
        Deliver(event);
    }
}

void QtSerialPort::Deliver(Event& event) {
    switch (event.kind) {
        case Kind::Bytes:
            for (std::size_t at = 0; at < event.bytes.size() && port_.isOpen();) {
                const std::size_t n = std::min(kMaxDelivery, event.bytes.size() - at);
                if (events_.received) events_.received(event.bytes.data() + at, n);
                at += n;
            }
            break;
        case Kind::ReceiveError:
            if (events_.receiveError) events_.receiveError();
            break;
        case Kind::Hangup:
            if (port_.isOpen()) port_.close();
            if (events_.hangup) events_.hangup();
            break;
    }
}

}  // namespace vexlon
