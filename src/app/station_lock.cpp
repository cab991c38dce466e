#include "app/station_lock.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <sstream>
#include <system_error>
#include <thread>

#include "core/file_path.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace vexlon {

namespace {

bool Alive(long long pid) {
#ifdef _WIN32
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
#else
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
#endif
}

std::string SystemText(int code) {
    return std::system_category().message(code);
}

// The whole file, read without taking the lock: the holder keeps it readable.
std::string ReadWhole(const std::string& path) {
    std::string text;
    std::FILE* f = OpenFile(path, "rb");
    if (!f) return text;
    char buffer[512];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && text.size() < 4096)
        text.append(buffer, n);
    std::fclose(f);
    return text;
}

// A new holder writes its record a moment after it took the lock, over the record of the one
// before it, which may have been killed; so a record is believed only when its process lives.
constexpr int kRecordAttempts = 200;
constexpr auto kRecordPoll = std::chrono::milliseconds(5);

}  // namespace

std::string StationLockText(const StationLockHolder& holder) {
    return "pid=" + std::to_string(holder.pid) + "\nprogram=" + holder.program +
           "\nsince=" + holder.since + "\n";
}

bool ReadStationLockText(const std::string& text, StationLockHolder& holder) {
    StationLockHolder read;
    bool pid = false, program = false, since = false;
    std::size_t start = 0;
    std::size_t end = 0;
    while ((end = text.find('\n', start)) != std::string::npos) {
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        if (key == "pid") {
            char* stop = nullptr;
            errno = 0;
            read.pid = std::strtoll(value.c_str(), &stop, 10);
            pid = errno == 0 && !value.empty() && *stop == '\0' && read.pid > 0;
        } else if (key == "program") {
            read.program = value;
            program = true;
        } else if (key == "since") {
            read.since = value;
            since = true;
        }
    }
    if (!pid || !program || !since) return false;
    holder = read;
    return true;
}

std::string UnitsInUseMessage(const StationLockHolder& holder, const std::string& today) {
    if (holder.pid <= 0) return "the units are in use by another program";
    std::string since = holder.since;
    // "2026-12-17 08:12:40": the operator of the day needs the time alone.
    const std::size_t space = since.find(' ');
    if (space != std::string::npos && since.compare(0, space, today, 0, today.find(' ')) == 0)
        since = since.substr(space + 1);
    std::string text =
        "the units are in use by PID " + std::to_string(holder.pid) + " (" + holder.program;
    if (!since.empty()) text += ", since " + since;
    return text + ")";
}

std::string LocalTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

StationLock::Result StationLock::Busy(const std::string& path) {
    holder_ = {};
    for (int attempt = 0; attempt < kRecordAttempts; ++attempt) {
        StationLockHolder read;
        if (ReadStationLockText(ReadWhole(path), read) && Alive(read.pid)) {
            holder_ = read;
            return Result::InUse;
        }
        std::this_thread::sleep_for(kRecordPoll);
    }
    // A holder that never wrote a record is still a holder.
    return Result::InUse;
}

#ifdef _WIN32

namespace {

// The locked byte lies far beyond the record, so that the record stays readable: Windows
// keeps other processes out of a locked range, reads included.
OVERLAPPED LockedByte() {
    OVERLAPPED o{};
    o.Offset = 0;
    o.OffsetHigh = 1;
    return o;
}

}  // namespace

StationLock::Result StationLock::TryTake(const std::string& path, const std::string& program) {
    if (Held()) return Result::Taken;
    error_.clear();
    HANDLE h = CreateFileW(PathFromUtf8(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error_ = "the station lock " + path + " cannot be made: " + SystemText(GetLastError());
        return Result::Failed;
    }
    OVERLAPPED o = LockedByte();
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &o)) {
        const DWORD code = GetLastError();
        CloseHandle(h);
        if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) return Busy(path);
        error_ = "the station lock " + path + " cannot be taken: " + SystemText(code);
        return Result::Failed;
    }
    holder_ = {CurrentProcessId(), program, LocalTimeNow()};
    const std::string text = StationLockText(holder_);
    DWORD written = 0;
    SetFilePointer(h, 0, nullptr, FILE_BEGIN);
    SetEndOfFile(h);
    WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    handle_ = h;
    return Result::Taken;
}

void StationLock::Release() {
    if (!handle_) return;
    // Closing the handle lets the lock go; the file stays for the next holder to write over.
    CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
}

bool StationLock::Held() const {
    return handle_ != nullptr;
}

#else

StationLock::Result StationLock::TryTake(const std::string& path, const std::string& program) {
    if (Held()) return Result::Taken;
    error_.clear();
    // Close-on-exec: a program this one starts (the demonstration's simulator) must not carry
    // the lock on after this one has ended.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        error_ = "the station lock " + path + " cannot be made: " + SystemText(errno);
        return Result::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        ::close(fd);
        if (code == EWOULDBLOCK) return Busy(path);
        error_ = "the station lock " + path + " cannot be taken: " + SystemText(code);
        return Result::Failed;
    }
    holder_ = {CurrentProcessId(), program, LocalTimeNow()};
    const std::string text = StationLockText(holder_);
    // One write at the start of the emptied file: a reader sees the old record, none, or the
    // new one whole, and believes only one whose process lives. Without its record the lock
    // holds all the same; a refused program just cannot name this one.
    const bool recorded = ::ftruncate(fd, 0) == 0 && ::pwrite(fd, text.data(), text.size(), 0) ==
                                                         static_cast<ssize_t>(text.size());
    static_cast<void>(recorded);
    fd_ = fd;
    return Result::Taken;
}

void StationLock::Release() {
    if (fd_ < 0) return;
    // Closing the file lets the lock go; unlinking it would let a program that opened it a
    // moment before lock a file no other program can find any more.
    ::close(fd_);
    fd_ = -1;
}

bool StationLock::Held() const {
    return fd_ >= 0;
}

#endif

std::string UnitsClaim::Claim() {
    warning_.clear();
    if (lock_.Held()) return {};
    const std::string path = lockPath_();
    if (path.empty()) return {};
    switch (lock_.TryTake(path, program_)) {
        case StationLock::Result::Taken:
            return {};
        case StationLock::Result::InUse:
            return UnitsInUseMessage(lock_.holder(), LocalTimeNow());
        case StationLock::Result::Failed:
            break;
    }
    // A station that cannot make its lock file still works as it did before there was one.
    warning_ = lock_.error();
    return {};
}

long long CurrentProcessId() {
#ifdef _WIN32
    return static_cast<long long>(GetCurrentProcessId());
#else
    return static_cast<long long>(::getpid());
#endif
}

}  // namespace vexlon
