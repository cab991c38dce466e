/*
 * Keeps the log dialog's settings in a small text file and writes the information log as the run
 * log. The file opens with "[ConfigLog]", and its lines up to "[EndCfg]" are applied one by one
 * through the same setters a click uses, so the dialog's enabled states follow as they would for
 * the operator. WriteRunLog picks by the naming group: either a new time-stamped file in the
 * system log folder, or the operator's file, which the mode group has replaced or appended to.
 */
#include "app/log_files.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "core/file_path.h"
#include "core/stamped_name.h"
#include "core/text_file.h"
#include "host/host.h"

namespace vexlon {

namespace {

constexpr const char* kFirstLine = "[ConfigLog]";
constexpr const char* kLastLine = "[EndCfg]";
constexpr const char* kFileKey = "SpcFile=";
constexpr const char* kModeLines[] = {"CusDef0", "CusDef1", "CusDef2"};
// Index of the append entry in the mode group; the other two entries replace the file.
constexpr int kAppendMode = 2;
// The system log is skipped unless the information log holds more lines than this: 6 lines write
// nothing, 7 write a file.
constexpr std::size_t kVisibleLinesBeforeSystemLog = 6;

// Settings are applied through the controls: a value the control already holds causes no
// reaction, a new one reacts as the operator's click would.
void SetLogEnabled(Host& host, bool checked) {
    // An unchanged value returns before the click handler, so the enabled states are recomputed
    // only on a change.
    if (host.logCfg.CheckBoxLog.checked == checked) return;
    host.logCfg.CheckBoxLog.checked = checked;
    CheckBoxLogClick(host);
}

void SetCustomerNaming(Host& host, int item) {
    if (host.logCfg.RadioGrpCreat.itemIndex == item) return;
    host.logCfg.RadioGrpCreat.itemIndex = item;
    RadioGrpCreatClick(host);
}

void ApplySettingsLine(Host& host, const std::string& line) {
    LogCfgForm& f = host.logCfg;
    if (line == "EnLog") {
        SetLogEnabled(host, true);
    } else if (line == "DnLog") {
        SetLogEnabled(host, false);
    } else if (line == "System") {
        SetCustomerNaming(host, 0);
    } else if (line == "Customer") {
        // Switching to customer naming fires RadioGrpCreatClick, which resets the mode to 0, so a
        // mode line only sticks when it comes after this one, as WriteLogSettings writes them.
        SetCustomerNaming(host, 1);
    } else if (line.rfind(kFileKey, 0) == 0) {
        // The rest of the line is taken whole and may be empty.
        f.EditLogName.text = line.substr(std::char_traits<char>::length(kFileKey));
    } else {
        // A line matching no setting falls through here and is ignored.
        for (int mode = 0; mode < 3; ++mode) {
            if (line == kModeLines[mode]) f.RadioGrpMod.itemIndex = mode;
        }
    }
}

// The whole information log, with a line before it when one is given.
FileContents WholeLog(const InfoLog& log, const char* firstLine = nullptr) {
    // The callable holds the log by reference, so it must run while that log lives; every caller
    // here uses it at once. Lines end in CRLF.
    return [&log, firstLine](std::FILE* out, std::string* error) {
        if (firstLine && std::fprintf(out, "%s\r\n", firstLine) < 0) return false;
        return log.WriteTo(out, error);
    };
}

void ReportWriteFailure(Host& host) {
    host.dialogs().MessageBox(kWriteLogError, BoxIcon::Error, BoxButtons::Ok);
}

}  // namespace

std::string LogConfigPath(const Host& host) {
    return JoinPath(host.startDirectory, kLogConfigFileName);
}

void ReadLogSettings(Host& host) {
    const std::string path = LogConfigPath(host);
    std::error_code ec;
    // A missing file, or one whose existence cannot be checked, leaves the defaults without a
    // message.
    if (!std::filesystem::exists(PathFromUtf8(path), ec)) return;
    std::vector<std::string> lines;
    std::string error;
    if (!ReadTextLines(path, lines, &error)) {
        host.log.AddInfoLine("Log settings not read, defaults kept: " + error);
        return;
    }
    // Only a file starting with the exact first line is applied; lines after the end line are
    // ignored, and without an end line every remaining line is applied.
    if (lines.empty() || lines.front() != kFirstLine) return;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i] == kLastLine) break;
        ApplySettingsLine(host, lines[i]);
    }
}

void WriteLogSettings(Host& host) {
    const LogCfgForm& f = host.logCfg;
    std::vector<std::string> lines{kFirstLine, f.CheckBoxLog.checked ? "EnLog" : "DnLog"};
    if (f.RadioGrpCreat.itemIndex == 0) {
        lines.emplace_back("System");
    } else {
        const int mode = f.RadioGrpMod.itemIndex;
        lines.emplace_back("Customer");
        // A mode outside 0..2 is written as the first mode line.
        lines.emplace_back(kModeLines[mode >= 0 && mode < 3 ? mode : 0]);
        lines.push_back(kFileKey + f.EditLogName.text);
    }
    lines.emplace_back(kLastLine);
    std::string error;
    // A failed save is only logged, never shown in a box.
    if (!WriteTextLines(LogConfigPath(host), lines, TextWriteMode::Replace, &error))
        host.log.AddInfoLine("Log settings not saved: " + error);
}

void CheckBoxLogClick(Host& host) {
    LogCfgForm& f = host.logCfg;
    const bool on = f.CheckBoxLog.checked;
    f.RadioGrpCreat.enabled = on;
    f.RadioGrpMod.enabled = on;
    f.SpeedButtonOP.enabled = on;
    f.EditLogName.enabled = on;
}

void RadioGrpCreatClick(Host& host) {
    LogCfgForm& f = host.logCfg;
    const bool customer = f.RadioGrpCreat.itemIndex == 1;
    f.RadioGrpMod.enabled = customer;
    f.SpeedButtonOP.enabled = customer;
    f.EditLogName.enabled = customer;
    // Any change of naming resets the mode to its first entry.
    f.RadioGrpMod.itemIndex = 0;
}

void OKClick(Host& host) {
    LogCfgForm& f = host.logCfg;
    // Customer naming with no file name keeps the dialog open, because modalResult is left as it
    // was.
    if (f.RadioGrpCreat.itemIndex == 1 && f.EditLogName.text.empty()) {
        host.dialogs().MessageBox("请输入有效的Log文件名称！", BoxIcon::Information,
                                  BoxButtons::Ok);
        f.focusedControl = "EditLogName";
        return;
    }
    f.modalResult = ModalForm::Result::Ok;
}

void SpeedButtonOPClick(Host& host) {
    FileDialogRequest request;
    request.filter = "All Log Files(*.Log,*.Txt)|*.log;*.Txt";
    request.defaultExtension = "*.log";
    // A cancelled file dialog leaves the name as it was.
    if (auto chosen = host.dialogs().OpenFile(request)) host.logCfg.EditLogName.text = chosen->path;
}

void ConfigLogFile1Click(Host& host) {
    // Reset before each showing, since OKClick sets Ok and nothing else here clears it.
    host.logCfg.modalResult = ModalForm::Result::None;
    host.dialogs().ShowModal(host.logCfg);
    WriteLogSettings(host);
}

void WriteRunLog(Host& host) {
    // An operator who switched the log off gets no run log.
    if (!host.logCfg.CheckBoxLog.checked) return;
    // Index 0 means system naming; any other index writes the operator's file.
    if (host.logCfg.RadioGrpCreat.itemIndex == 0)
        WriteSystemLog(host);
    else
        WriteCustomerLog(host);
}

void WriteSystemLog(Host& host) {
    const std::string folder =
        host.logFolder.empty() ? JoinPath(host.startDirectory, kSystemLogFolder) : host.logFolder;
    std::error_code ec;
    std::filesystem::create_directory(PathFromUtf8(folder),
                                      ec);  // a failure shows when the file is written
    if (host.log.LineCount() <= kVisibleLinesBeforeSystemLog) return;
    // Runs ending in the same second, in this program or another, each keep their own log.
    if (WriteNewTextFile(folder, MakeStampedName(host.clock(), kSystemLogPrefix), ".log",
                         WholeLog(host.log))
            .empty())
        ReportWriteFailure(host);
}

void WriteCustomerLog(Host& host) {
    const std::string& path = host.logCfg.EditLogName.text;
    // No file name means no run log and no error box.
    if (path.empty()) return;
    bool written = false;
    if (host.logCfg.RadioGrpMod.itemIndex != kAppendMode) {
        written = WriteTextFile(path, WholeLog(host.log), TextWriteMode::Replace);
    } else {
        std::error_code ec;
        // Append mode adds to an existing file; a file that is absent, or whose existence cannot
        // be checked, is created with the banner as its first line.
        if (std::filesystem::exists(PathFromUtf8(path), ec))
            written = WriteTextFile(path, WholeLog(host.log), TextWriteMode::Append);
        else
            written =
                WriteTextFile(path, WholeLog(host.log, kAppendBanner), TextWriteMode::Replace);
    }
    if (!written) ReportWriteFailure(host);
}

}  // namespace vexlon
