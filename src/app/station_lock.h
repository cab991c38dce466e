// The station lock: one program at a time drives the units of a station. Without it, two runs
// started together each took some of the ports, and a run started beside another found its
// ports taken and reported no unit at all. The lock is the operating system's (flock on a file,
// LockFileEx on Windows), so it ends with its process however that ends: a crashed or killed
// program leaves the file behind but never the lock.
#pragma once

#include <functional>
#include <string>
#include <utility>

namespace vexlon {

// Who holds the lock, as its file records it.
struct StationLockHolder {
    long long pid = 0;
    std::string program;  // the program and its command: "vexlon-cli auto", "vexlon"
    std::string since;    // local time the lock was taken: "2026-12-17 08:12:40"
};

// The lock file's text for a holder, and back; false when the text is not a whole record (a
// holder that has the lock but has not yet written its record).
std::string StationLockText(const StationLockHolder& holder);
bool ReadStationLockText(const std::string& text, StationLockHolder& holder);

// "the units are in use by PID 4711 (vexlon-cli auto, since 08:12:40)"; the date is given too
// when the lock was not taken today (today: "2026-12-17").
std::string UnitsInUseMessage(const StationLockHolder& holder, const std::string& today);
// Today's date and the time now, local, as a holder's since field writes them.
std::string LocalTimeNow();
// This process's id, as a holder's record gives it.
long long CurrentProcessId();

class StationLock {
  public:
    enum class Result {
        Taken,   // this program holds the lock
        InUse,   // another program holds it: holder() says who
        Failed,  // the lock file cannot be made or locked: error() says why
    };

    StationLock() = default;
    ~StationLock() { Release(); }
    StationLock(const StationLock&) = delete;
    StationLock& operator=(const StationLock&) = delete;

    // Takes the lock of the file at path without waiting, recording this process as program.
    // Taking a lock already held by this object changes nothing.
    Result TryTake(const std::string& path, const std::string& program);
    void Release();
    bool Held() const;

    const StationLockHolder& holder() const { return holder_; }
    const std::string& error() const { return error_; }

  private:
    Result Busy(const std::string& path);

#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
    StationLockHolder holder_;
    std::string error_;
};

// The lock of one program over its whole run. Claim() is what Host::claimUnits asks: empty
// once the lock is this program's, else the reason the units are not.
class UnitsClaim {
  public:
    // lockPath: the lock file of the units in use, asked at each claim (empty: no unit's port
    // is listed, and there is nothing to keep from another program). program: the program and
    // its command, as a refused program names this one.
    UnitsClaim(std::function<std::string()> lockPath, std::string program)
        : lockPath_(std::move(lockPath)), program_(std::move(program)) {}

    std::string Claim();
    bool Held() const { return lock_.Held(); }
    // What went wrong with the lock file the last Claim() could not make or lock; the claim
    // was granted all the same, as a station works without the file.
    const std::string& Warning() const { return warning_; }

  private:
    std::function<std::string()> lockPath_;
    std::string program_;
    StationLock lock_;
    std::string warning_;
};

}  // namespace vexlon
