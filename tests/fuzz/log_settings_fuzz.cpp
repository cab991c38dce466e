// Fuzz target: the reader of the log configuration file. The input is the file; the settings it
// leaves in the log dialog's controls must be ones the dialog can show, and must come back the
// same after they are written and read again.
#include <cstdint>
#include <fstream>
#include <string>

#include "app/log_files.h"
#include "fuzz_host.h"
#include "host/host.h"

namespace vexlon::fuzz {
namespace {

// What the file keeps of the dialog: the mode and the name only for an operator-named log.
struct Settings {
    bool enabled;
    int naming;
    int mode;
    std::string name;
    bool operator==(const Settings&) const = default;
};

Settings Kept(const LogCfgForm& f) {
    const bool customer = f.RadioGrpCreat.itemIndex == 1;
    return {f.CheckBoxLog.checked, f.RadioGrpCreat.itemIndex,
            customer ? f.RadioGrpMod.itemIndex : 0, customer ? f.EditLogName.text : ""};
}

void Check(const std::uint8_t* data, std::size_t size) {
    static test::HostFixture reused;
    static test::TempDir folder;
    ResetFixture(reused);
    Host& h = reused.h();
    h.startDirectory = folder.Path();
    {
        std::ofstream out(LogConfigPath(h), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        Require(out.good(), "the scratch file could not be written");
    }
    ReadLogSettings(h);
    const LogCfgForm& f = h.logCfg;
    Require(f.RadioGrpCreat.itemIndex == 0 || f.RadioGrpCreat.itemIndex == 1,
            "log naming outside the dialog's choices");
    Require(f.RadioGrpMod.itemIndex >= 0 && f.RadioGrpMod.itemIndex <= 2,
            "log mode outside the dialog's choices");
    const Settings read = Kept(f);
    WriteLogSettings(h);
    ResetFixture(reused);
    h.startDirectory = folder.Path();
    ReadLogSettings(h);
    Require(Kept(h.logCfg) == read, "log settings changed on their way through the file");
}

}  // namespace
}  // namespace vexlon::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vexlon::fuzz::Check(data, size);
    return 0;
}
