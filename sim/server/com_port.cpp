#include "com_port.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vexlon::sim {

namespace {

std::string SystemMessage(DWORD code) {
    char text[512] = {};
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, text, sizeof text, nullptr);
    std::string message(text, n);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    return message.empty() ? "error " + std::to_string(code) : message;
}

}  // namespace

ComPort::ComPort(std::string servedName, std::string hostName)
    : servedName_(std::move(servedName)), hostName_(std::move(hostName)) {
    readOv_.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    writeOv_.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

ComPort::~ComPort() {
    Close();
    if (readOv_.hEvent) CloseHandle(readOv_.hEvent);
    if (writeOv_.hEvent) CloseHandle(writeOv_.hEvent);
}

bool ComPort::Open(std::string& error) {
    if (!readOv_.hEvent || !writeOv_.hEvent) {
        error = servedName_ + ": " + SystemMessage(GetLastError());
        return false;
    }
    // The \\.\ form reaches COM10 and above, and names a driver's own ports such as CNCB0.
    const std::string path = "\\\\.\\" + servedName_;
    const std::wstring wide(path.begin(), path.end());  // port names are plain ASCII
    handle_ = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          FILE_FLAG_OVERLAPPED, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) {
        error = servedName_ + ": " + SystemMessage(GetLastError());
        return false;
    }
    if (!Configure(error)) {
        Close();
        return false;
    }
    StartRead();
    return true;
}

bool ComPort::Configure(std::string& error) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    bool done = GetCommState(handle_, &dcb);
    if (done) {
        dcb.BaudRate = 1'000'000;
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = TWOSTOPBITS;
        dcb.fBinary = TRUE;
        dcb.fParity = FALSE;
        dcb.fOutxCtsFlow = FALSE;
        dcb.fOutxDsrFlow = FALSE;
        dcb.fDtrControl = DTR_CONTROL_ENABLE;
        dcb.fDsrSensitivity = FALSE;
        dcb.fOutX = FALSE;
        dcb.fInX = FALSE;
        dcb.fErrorChar = FALSE;
        dcb.fNull = FALSE;
        dcb.fRtsControl = RTS_CONTROL_ENABLE;
        dcb.fAbortOnError = FALSE;
        done = SetCommState(handle_, &dcb);
    }
    // A read returns at once with the bytes that are there, none or some; the port waits for
    // the next byte with WaitCommEvent. Writes have no time-out.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    done = done && SetCommTimeouts(handle_, &timeouts) && SetCommMask(handle_, EV_RXCHAR) &&
           PurgeComm(handle_, PURGE_RXCLEAR | PURGE_TXCLEAR);
    if (!done) error = servedName_ + ": line settings: " + SystemMessage(GetLastError());
    return done;
}

void ComPort::StartRead() {
    inBegin_ = inEnd_ = 0;
    if (ReadFile(handle_, in_, sizeof in_, nullptr, &readOv_)) {
        DWORD n = 0;
        GetOverlappedResult(handle_, &readOv_, &n, FALSE);
        inEnd_ = n;
        // Idle with bytes: the event stays set, so the server's wait comes back for them.
        if (n > 0) {
            SetEvent(readOv_.hEvent);
            return;
        }
        // Nothing there: wait for the next byte.
        if (WaitCommEvent(handle_, &events_, &readOv_)) {
            SetEvent(readOv_.hEvent);
            return;
        }
        if (GetLastError() == ERROR_IO_PENDING) {
            reading_ = Reading::WaitForByte;
            return;
        }
        ReadFailed("waiting for bytes");
        return;
    }
    // Wine's serial layer keeps such a read outstanding until a byte comes, where Windows
    // completes it at once; the read's completion then brings the bytes.
    if (GetLastError() == ERROR_IO_PENDING) {
        reading_ = Reading::Read;
        return;
    }
    ReadFailed("read");
}

bool ComPort::FinishRead() {
    DWORD n = 0;
    if (!GetOverlappedResult(handle_, &readOv_, &n, FALSE)) {
        if (GetLastError() == ERROR_IO_INCOMPLETE) return false;
        ReadFailed(reading_ == Reading::Read ? "read" : "waiting for bytes");
        return true;
    }
    if (reading_ == Reading::Read) {
        inBegin_ = 0;
        inEnd_ = n;
    }
    reading_ = Reading::Idle;
    return true;
}

std::size_t ComPort::Read(std::uint8_t* buffer, std::size_t size) {
    if (!IsOpen() || reading_ == Reading::Failed) return 0;
    if (inBegin_ == inEnd_) {
        if (reading_ != Reading::Idle && !FinishRead()) return 0;
        if (reading_ == Reading::Idle && inBegin_ == inEnd_) StartRead();
    }
    const std::size_t n = std::min(size, inEnd_ - inBegin_);
    std::memcpy(buffer, in_ + inBegin_, n);
    inBegin_ += n;
    return n;
}

bool ComPort::FinishWrite() {
    DWORD n = 0;
    // A write that failed or was purged lost its bytes, as a line loses them.
    if (!GetOverlappedResult(handle_, &writeOv_, &n, FALSE) &&
        GetLastError() == ERROR_IO_INCOMPLETE)
        return false;
    writing_ = 0;
    return true;
}

PortWrite ComPort::Write(const std::uint8_t* data, std::size_t size) {
    if (!IsOpen()) return {};
    if (writing_ > 0 && !FinishWrite()) return {0, true};
    const DWORD n = static_cast<DWORD>(std::min(size, sizeof out_));
    std::memcpy(out_, data, n);
    if (WriteFile(handle_, out_, n, nullptr, &writeOv_)) {
        DWORD written = 0;
        GetOverlappedResult(handle_, &writeOv_, &written, FALSE);
        return {written, false};
    }
    if (GetLastError() == ERROR_IO_PENDING) {
        // The port holds the bytes now; the next write waits for this one.
        writing_ = n;
        return {n, false};
    }
    WriteFailed();
    return {n, false};  // gone, as a line loses what it cannot carry
}

std::size_t ComPort::Unread() const {
    COMSTAT status{};
    DWORD errors = 0;
    if (!IsOpen() || !ClearCommError(handle_, &errors, &status)) return 0;
    const std::size_t pending = writing_ > 0 && !HasOverlappedIoCompleted(&writeOv_) ? writing_ : 0;
    return std::max<std::size_t>(status.cbOutQue, pending);
}

void ComPort::DropUnread() {
    if (IsOpen()) PurgeComm(handle_, PURGE_TXABORT | PURGE_TXCLEAR);
}

void* ComPort::ReadEvent() const {
    return IsOpen() && reading_ != Reading::Failed ? readOv_.hEvent : nullptr;
}

void* ComPort::WriteEvent() const {
    return IsOpen() && writing_ > 0 ? writeOv_.hEvent : nullptr;
}

void ComPort::Close() {
    if (!IsOpen()) return;
    // The outstanding read and write end before the buffers they fill go.
    CancelIo(handle_);
    DWORD n = 0;
    if (reading_ == Reading::Read || reading_ == Reading::WaitForByte)
        GetOverlappedResult(handle_, &readOv_, &n, TRUE);
    if (writing_ > 0) GetOverlappedResult(handle_, &writeOv_, &n, TRUE);
    CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    reading_ = Reading::Idle;
    writing_ = 0;
    inBegin_ = inEnd_ = 0;
}

void ComPort::ReadFailed(const char* what) {
    std::fprintf(stderr, "vexlon-sim: %s: %s: %s; the unit hears no more\n", servedName_.c_str(),
                 what, SystemMessage(GetLastError()).c_str());
    reading_ = Reading::Failed;
}

void ComPort::WriteFailed() {
    if (!writeFailed_)
        std::fprintf(stderr, "vexlon-sim: %s: write: %s; what the unit sends is lost\n",
                     servedName_.c_str(), SystemMessage(GetLastError()).c_str());
    writeFailed_ = true;
}

}  // namespace vexlon::sim
