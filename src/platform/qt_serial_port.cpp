#include "platform/qt_serial_port.h"

#include <QCoreApplication>
#include <QtGlobal>
#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

#ifdef Q_OS_UNIX
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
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
    std::vector<Refusal> refusals;
    if (!port_.open(QIODevice::ReadWrite) && !OpenTolerant(refusals)) {
        port_.clearError();
        return false;
    }
    // The modem lines can only be set on an open port.
    if (!port_.setDataTerminalReady(false)) Refuse("DTR off", refusals);
    if (!port_.setRequestToSend(false)) Refuse("RTS off", refusals);
    port_.clearError();
    if (!AcceptRefusals(refusals)) {
        port_.close();
        return false;
    }
    if (std::string advice = latency_.Opened(name_, NativeHandle(port_.handle()));
        !advice.empty() && events_.information)
        events_.information(advice);
    return true;
}

// QSerialPort applies the line settings inside open and fails the open when the device refuses
// one. A device that exists and is free is opened with the toolkit's defaults instead, and the
// link's settings are applied one by one, so that the refusal can be named.
bool QtSerialPort::OpenTolerant(std::vector<Refusal>& refusals) {
    const QSerialPort::SerialPortError error = port_.error();
    if (error == QSerialPort::DeviceNotFoundError || error == QSerialPort::PermissionError)
        return false;
    port_.clearError();
    port_.setBaudRate(QSerialPort::Baud9600);
    port_.setStopBits(QSerialPort::OneStop);
    if (!port_.open(QIODevice::ReadWrite)) return false;
    if (!port_.setBaudRate(kBaudRate)) Refuse("1000000 baud", refusals);
    if (!port_.setStopBits(QSerialPort::TwoStop)) Refuse("2 stop bits", refusals);
    return true;
}

void QtSerialPort::Refuse(const char* setting, std::vector<Refusal>& refusals) {
    refusals.push_back({setting, port_.errorString().toStdString()});
    port_.clearError();
}

// A pseudo-terminal (the simulator) has no modem lines and is used without them; a serial
// device that refuses any setting is not used at all.
bool QtSerialPort::AcceptRefusals(const std::vector<Refusal>& refusals) {
    if (refusals.empty()) return true;
    const bool tolerated = ptyTolerance_ && IsPseudoTerminal();
    const auto& sink = tolerated ? events_.diagnostic : events_.information;
    for (const Refusal& r : refusals) {
        if (!sink) continue;
        if (tolerated)
            sink(name_ + ": " + r.setting + " not applied (" + r.why + ")");
        else
            sink("Port " + name_ + " refused " + r.setting + " (" + r.why + ") and is not used!");
    }
    return tolerated;
}

bool QtSerialPort::IsPseudoTerminal() const {
#ifdef Q_OS_UNIX
    struct stat st {};
    const int fd = static_cast<int>(port_.handle());
    // The slave sides of Unix 98 pseudo-terminals have majors 136 to 143.
    return fd >= 0 && ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) >= 136 &&
           major(st.st_rdev) <= 143;
#else
    return false;
#endif
}

bool QtSerialPort::WriteOut(unsigned waitMs) {
    if (!port_.isOpen() || hangupSeen_) return true;
    // QSerialPort hands its buffer to the driver only from the event loop or from this wait,
    // which reads too but delivers nothing itself: received bytes still go through Post.
    if (port_.bytesToWrite() > 0) port_.waitForBytesWritten(static_cast<int>(waitMs));
    port_.clearError();
    if (port_.bytesToWrite() > 0) return false;
    if (DriverQueue() == 0) return true;
    if (waitMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return DriverQueue() == 0;
}

void QtSerialPort::Close() {
    pending_.clear();
    if (!port_.isOpen()) return;
    if (!WriteOut(0)) {
        const qint64 unsent = port_.bytesToWrite() + static_cast<qint64>(DriverQueue());
        std::fprintf(stderr, "%s: port %s closed with %lld bytes not yet written\n",
                     qPrintable(QCoreApplication::applicationName()), name_.c_str(),
                     static_cast<long long>(unsent));
    }
    latency_.Closing();
    port_.close();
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

std::size_t QtSerialPort::DriverQueue() const {
#ifdef Q_OS_UNIX
    int queued = 0;
    const int fd = static_cast<int>(port_.handle());
    if (fd >= 0 && ::ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0)
        return static_cast<std::size_t>(queued);
#endif
    return 0;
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
