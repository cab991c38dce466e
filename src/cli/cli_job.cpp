#include "cli/cli_job.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <unistd.h>

#include "cli/cli_parts.h"
#include "host/host.h"
#include "job/chip_selection.h"
#include "job/image_buffers.h"
#include "project/project_file.h"
#include "project/project_format.h"
#include "target/chip_catalogue.h"

namespace vexlon::cli {

namespace {

int ChoosePart(Host& host, const std::string& name, std::string& error) {
    const std::optional<CatalogueEntry> entry = FindTypedPart(name);
    if (!entry) {
        error = UnknownPartMessage(name);
        return kExitBadInput;
    }
    SelectPart(host, *entry);
    return kExitOk;
}

int LoadFiles(Host& host, CliDialogs& dialogs, const CliOptions& o, std::string& error) {
    const std::size_t boxesBefore = dialogs.boxes.size();
    // A script cannot be asked: what the window would ask about is decided here.
    host.images.policy.outside = o.allowOutside ? LoadDoubt::kAccept : LoadDoubt::kRefuse;
    host.images.policy.incomplete = LoadDoubt::kRefuse;
    if (!o.file.empty()) {
        if (!OpenObjectFile(host, o.file, o.binOffset.value_or(""))) {
            error = "the object file \"" + o.file + "\" was not loaded";
            if (dialogs.boxes.size() > boxesBefore) error += ": " + dialogs.boxes.back();
            if (host.images.refusal == LoadRefusal::kOutside)
                error += " (--allow-outside loads it without those bytes)";
            return kExitBadInput;
        }
    }
    if (!o.nvm.empty()) {
        // The window offers the data file only for parts with a data area.
        if (!host.form.LoadNVMDataFile1.visible) {
            error = "the part \"" + o.chip + "\" has no data area for --nvm";
            return kExitBadInput;
        }
        const std::size_t before = dialogs.boxes.size();
        if (!LoadDataFile(host, o.nvm)) {
            error = "the data file \"" + o.nvm + "\" was not loaded";
            // The box, if one was shown, says why in the words the window uses.
            if (dialogs.boxes.size() > before) error += ": " + dialogs.boxes.back();
            return kExitBadInput;
        }
    }
    return kExitOk;
}

}  // namespace

std::string CheckPaths(const CliOptions& o) {
    // The table the environment names is as binding as the one on the command line.
    const char* fromEnvironment = std::getenv("VEXLON_SERIAL_TABLE");
    const std::string table = !o.serialTable.empty()                     ? o.serialTable
                              : fromEnvironment && *fromEnvironment != 0 ? fromEnvironment
                                                                         : std::string();
    if (!table.empty()) {
        const std::string named = "the serial device table \"" + table + "\"" +
                                  (o.serialTable.empty() ? " (VEXLON_SERIAL_TABLE)" : "");
        std::error_code ec;
        if (std::filesystem::is_directory(table, ec)) return named + " is a folder";
        std::FILE* f = std::fopen(table.c_str(), "rb");
        if (!f) return named + " cannot be read: " + std::strerror(errno);
        std::fclose(f);
    }
    if (!o.out.empty()) {
        // Opened for appending, so an existing file keeps its contents until the read is done;
        // a file made only to find this out is removed again.
        std::error_code ec;
        const bool existed = std::filesystem::exists(o.out, ec);
        std::FILE* f = std::fopen(o.out.c_str(), "ab");
        if (!f) return "cannot write \"" + o.out + "\": " + std::strerror(errno);
        std::fclose(f);
        if (!existed) std::remove(o.out.c_str());
    }
    return {};
}

std::string UseLogFolder(Host& host, const std::string& dir) {
    if (dir.empty()) return {};
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (!std::filesystem::is_directory(dir, ec))
        return "the log folder \"" + dir + "\" cannot be made" + (ec ? ": " + ec.message() : "");
    if (::access(dir.c_str(), W_OK) != 0)
        return "the log folder \"" + dir + "\" cannot be written: " + std::strerror(errno);
    host.logFolder = std::filesystem::absolute(dir, ec).string();
    return {};
}

int PrepareJob(Host& host, CliDialogs& dialogs, const CliOptions& o, std::string& error) {
    if (!o.project.empty()) {
        const ProjectLoad load = LoadProjectNamingSettings(host, o.project);
        // A setting that only changes what this program shows or does between runs (another
        // writer's file never keeps the SWCLK speed, for one) does not change what the units
        // are sent: the job runs as the file says.
        const bool unitsDiffer =
            std::any_of(load.notRestored.begin(), load.notRestored.end(),
                        [](const UnrestoredSetting& s) { return s.reachesUnits; });
        if (load.code == kProjectSettingsLost && unitsDiffer) {
            error = "the project file \"" + o.project +
                    "\" did not restore all its settings (named above); nothing was run";
            return kExitBadInput;
        }
        const bool loaded = load.code == kProjectOk || load.code == kProjectSettingsLost;
        if (!loaded || !host.images.imageLoaded) {
            error = "the project file \"" + o.project + "\" was not loaded";
            return kExitBadInput;
        }
    } else if (!o.chip.empty()) {
        if (int rc = ChoosePart(host, o.chip, error); rc != kExitOk) return rc;
        if (int rc = LoadFiles(host, dialogs, o, error); rc != kExitOk) return rc;
    }
    if (int rc = ApplySettings(host, o, error); rc != kExitOk) return rc;
    if (!o.saveProject.empty()) {
        if (SaveProjectAs(host, o.saveProject) != ProjectSave::Saved) {
            error = "the project file \"" + o.saveProject + "\" was not written";
            return kExitBadInput;
        }
    }
    return kExitOk;
}

}  // namespace vexlon::cli
