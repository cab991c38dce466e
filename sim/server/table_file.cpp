/*
 * Writes the serial device table to a ".part" file beside its final path and then renames it into
 * place. When no path is given, it first creates a private temporary folder to hold the table. The
 * path and any folder made are remembered, so Remove, which the destructor also runs, deletes
 * both. Every failure clears path_, so a later Remove leaves a file already at the given path
 * alone.
 */
#include "table_file.h"

#ifdef _WIN32
#include <filesystem>
#include <random>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/serial_table.h"

namespace vexlon::sim {

namespace {

#ifdef _WIN32
// A fresh folder in the user's temporary folder (%TEMP%).
bool MakeOwnFolder(std::string& folder, std::string& error) {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) {
        error = "no temporary folder: " + ec.message();
        return false;
    }
    std::random_device random;
    // Up to 100 random names are tried; a false result with no error code means the name exists,
    // while a real error ends the tries at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "vexlon-sim-%08x", static_cast<unsigned>(random()));
        const std::filesystem::path candidate = base / name;
        if (std::filesystem::create_directory(candidate, ec)) {
            folder = candidate.string();
            return true;
        }
        if (ec) break;
    }
    error = (base / "vexlon-sim-*").string() + ": " + (ec ? ec.message() : "no free name");
    return false;
}

void RemoveFolder(const std::string& folder) {
    std::error_code ec;
    std::filesystem::remove(folder, ec);
}
#else
bool MakeOwnFolder(std::string& folder, std::string& error) {
    const char* tmp = std::getenv("TMPDIR");
    // mkdtemp replaces the XXXXXX in place and creates the folder with owner-only access, so
    // pattern holds the final name afterwards.
    std::string pattern = std::string(tmp && *tmp ? tmp : P_tmpdir) + "/vexlon-sim-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        error = pattern + ": " + std::strerror(errno);
        return false;
    }
    folder = pattern;
    return true;
}

// rmdir removes only an empty folder, which is why Remove deletes the table before the folder.
void RemoveFolder(const std::string& folder) {
    ::rmdir(folder.c_str());
}
#endif

}  // namespace

bool TableFile::Write(const std::string& path, const std::vector<SerialDevice>& devices,
                      std::string& error) {
    path_ = path;
    if (path_.empty()) {
        if (!MakeOwnFolder(ownFolder_, error)) return false;
        path_ = ownFolder_ + "/serial-devices.table";
    }
    // The file is written in the same folder as the target, so the rename stays on one file system
    // and replaces the table in one step.
    const std::string temporary = path_ + ".part";
    std::FILE* f = std::fopen(temporary.c_str(), "w");
    if (!f) {
        error = temporary + ": " + std::strerror(errno);
        path_.clear();
        return false;
    }
    std::fputs("# Serial devices served by vexlon-sim; removed when it stops.\n", f);
    for (const SerialDevice& d : devices)
        std::fprintf(f, "%s\n", SerialTableLine(d).c_str());
    // A failing fclose can mean buffered lines never reached the file, so it is handled like a
    // failed rename: the partial file is deleted.
    const bool written = std::fclose(f) == 0;
    if (!written || std::rename(temporary.c_str(), path_.c_str()) != 0) {
        error = path_ + ": " + std::strerror(errno);
        std::remove(temporary.c_str());
        path_.clear();
        return false;
    }
    return true;
}

void TableFile::Remove() {
    if (!path_.empty()) std::remove(path_.c_str());
    if (!ownFolder_.empty()) RemoveFolder(ownFolder_);
    path_.clear();
    ownFolder_.clear();
}

}  // namespace vexlon::sim
