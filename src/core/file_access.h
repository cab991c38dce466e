// Who may read the files the records write. They name parts, stations and operators' work, so
// they are the owner's alone unless a group of users is to share them (two accounts driving one
// station, or a supervisor's account reading the journal).
#pragma once

#include <cstdio>
#include <string>

namespace vexlon {

struct FileAccess {
    bool restricted = false;  // false: as the system's defaults (umask) make files
    long group = -1;          // restricted and >= 0: this group reads and writes them too

    int Mode() const { return group >= 0 ? 0660 : 0600; }
};

// Files the owner alone reads and writes.
inline FileAccess PrivateFiles() {
    return {true, -1};
}

// The access for files shared with the group named, or private files when the name is empty;
// false, with the reason, when there is no such group (or groups are not this system's way).
bool FileAccessForGroup(const std::string& groupName, FileAccess& access, std::string* error);

// OpenNewFile's creation with the access from the first byte: no other user ever sees the file
// with the system's default mode.
std::FILE* OpenNewFile(const std::string& name, const FileAccess& access);

// Gives an existing file of the user's own the access: its mode, and its group when one is set
// (a group the user belongs to). Another user's file, or a missing one, is left as it is.
bool ApplyFileAccess(const std::string& path, const FileAccess& access, std::string* error);

}  // namespace vexlon
