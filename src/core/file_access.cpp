#include "core/file_access.h"

#include "core/file_path.h"

#include <cerrno>
#include <system_error>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vexlon {

namespace {

bool Fail(std::string* error, const std::string& what) {
    if (error) *error = what;
    return false;
}

}  // namespace

#ifdef _WIN32

// Windows shares a folder through its access lists, which the files made in it inherit: a
// mode or a group given here would mean nothing, so it is said rather than ignored.
bool FileAccessForGroup(const std::string& groupName, FileAccess& access, std::string* error) {
    if (!groupName.empty())
        return Fail(error,
                    "a group for the records' files is not set on Windows: share the folder "
                    "through its security settings instead");
    access = PrivateFiles();
    return true;
}

bool ApplyFileAccess(const std::string&, const FileAccess&, std::string*) {
    return true;
}

std::FILE* OpenNewFile(const std::string& name, const FileAccess&) {
    return OpenNewFile(name);
}

#else

bool FileAccessForGroup(const std::string& groupName, FileAccess& access, std::string* error) {
    access = PrivateFiles();
    if (groupName.empty()) return true;
    std::vector<char> buffer(16384);
    group entry{};
    group* found = nullptr;
    const int code = getgrnam_r(groupName.c_str(), &entry, buffer.data(), buffer.size(), &found);
    if (code != 0)
        return Fail(error, "cannot look up the group \"" + groupName +
                               "\": " + std::generic_category().message(code));
    if (!found) return Fail(error, "there is no group \"" + groupName + "\" on this system");
    access.group = static_cast<long>(found->gr_gid);
    return true;
}

bool ApplyFileAccess(const std::string& path, const FileAccess& access, std::string* error) {
    if (!access.restricted) return true;
    struct stat info {};
    // Another user's file (the other account of a shared station made it) is theirs to set.
    if (::stat(path.c_str(), &info) != 0 || info.st_uid != ::geteuid()) return true;
    if (access.group >= 0 &&
        ::chown(path.c_str(), static_cast<uid_t>(-1), static_cast<gid_t>(access.group)) != 0)
        return Fail(error, "cannot give \"" + path + "\" to the records' group: " +
                               std::generic_category().message(errno));
    if (::chmod(path.c_str(), static_cast<mode_t>(access.Mode())) != 0)
        return Fail(error, "cannot set who may read \"" + path +
                               "\": " + std::generic_category().message(errno));
    return true;
}

std::FILE* OpenNewFile(const std::string& name, const FileAccess& access) {
    if (!access.restricted) return OpenNewFile(name);
    const int fd = ::open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC,
                          static_cast<mode_t>(access.Mode()));
    if (fd < 0) return nullptr;
    // The umask may have taken the group's bits: the mode asked for is set whole.
    const bool given = (access.group < 0 || ::fchown(fd, static_cast<uid_t>(-1),
                                                     static_cast<gid_t>(access.group)) == 0) &&
                       ::fchmod(fd, static_cast<mode_t>(access.Mode())) == 0;
    std::FILE* f = given ? ::fdopen(fd, "wb") : nullptr;
    if (!f) {
        const int code = errno;
        ::close(fd);
        ::unlink(name.c_str());
        errno = code;
    }
    return f;
}

#endif

}  // namespace vexlon
