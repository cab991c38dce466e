/*
 * Reads the 8-byte reports a unit sends about its own runs and turns them into gauge moves, log
 * lines and events. A report is used only if its eight bytes sum to zero modulo 256. Byte 1 names
 * the stage, byte 2 carries the result, and bytes 3 to 6 hold a little-endian progress and total.
 * Stage reports go through ShowStage. The final report goes through CountResult, which updates the
 * per-channel and overall counts and saves a result log every kResultsPerResultLog results.
 */
#include "channel/run_report.h"

#include "core/format.h"
#include "core/stamped_name.h"
#include "core/text_file.h"
#include "host/host.h"
#include "protocol/packet_crc.h"

namespace vexlon {

namespace {

// Passing `blue` only clears the red flag; false leaves the gauge in whatever colour it had.
void ShowStage(Host& host, int ch, const char* text, int position, int maximum, bool blue,
               bool writeLine) {
    Gauge& g = host.GaugeOf(ch);
    // Position first, then maximum, as the unit's reports are laid out to be shown.
    g.SetProgress(position);
    g.SetMax(maximum);
    if (blue) g.red = false;
    if (writeLine) host.log.ChannelLog(ch, text);
}

void CountResult(Host& host, int ch, std::uint8_t result) {
    ChannelState& c = host.ch[ch];
    Gauge& g = host.GaugeOf(ch);
    std::string text = "Progrmming Completed : ";
    // Result 0x06 counts as OK; any other value counts as NG.
    if (result == 0x06) {
        ++c.OkCount;
        ++host.ch.TotalOk;
        g.red = false;
        text += ch == 1 ? "Successed !" : "Successed!";
    } else {
        ++c.NgCount;
        ++host.ch.TotalNg;
        g.red = true;
        // 0x1E has a text of its own; any other failure shows its code, as in Error=0x12.
        text += result == 0x1E ? std::string("Error：芯片未设定读保护！")
                               : Format("Failed : Error=0x%02x!", result);
    }
    host.log.ChannelLog(ch, text);
    ChannelEvent e{EventKind::OfflineRunReport, ch, CommandId::Offline};
    e.outcome = result == 0x06 ? Outcome::Ok : Outcome::Failed;
    e.status = result;
    e.message = text;
    host.events.Publish(e);
    host.log.ChannelLog(ch, Format("OK=%u, NG=%u.", c.OkCount, c.NgCount));
    ++host.ch.ResultsSinceSave;
    host.log.AddRaw(Format(">---------- Total OK Number is : %u, NG is %u ----------",
                           host.ch.TotalOk, host.ch.TotalNg));
    // The counter is shared by all channels and is reset before the save, so after a failed save
    // the next attempt comes only after another full run of results; on failure the gauge is not
    // filled.
    if (host.ch.ResultsSinceSave >= kResultsPerResultLog) {
        host.ch.ResultsSinceSave = 0;
        if (!SaveResultLog(host)) return;
    }
    g.Fill();
}

}  // namespace

void HandleRunReport(Host& host, int ch) {
    const std::uint8_t* p = host.Link(ch).packet.data();
    // Example: if bytes 0 to 6 add up to 0x3A, byte 7 must be 0xC6 for the report to be used;
    // otherwise it is dropped without a word.
    std::uint8_t sum = 0;
    for (int i = 0; i < 8; ++i)
        sum = static_cast<std::uint8_t>(sum + p[i]);
    if (sum != 0) return;
    const int progress = GetLe16(p + 3);
    const int total = GetLe16(p + 5);
    // Only channels 1 to 4 have their gauge turned back from red during main programming and main
    // verification.
    const bool firstFour = ch <= 4;
    switch (p[1]) {
        case 0x10:
            host.events.Publish(ChannelEvent{EventKind::OfflineRunStarted, ch, CommandId::Offline});
            ShowStage(host, ch,
                      ch == 1 ? "Initial Programming Interface ...." : "Start Auto-Programming....",
                      5, 100, true, true);
            break;
        case 0x20:
            ShowStage(host, ch, "Chip Blank Checking....", 50, 100, false, true);
            break;
        case 0x30:
            ShowStage(host, ch, "Do Chip Erasing....", 50, 100, false, true);
            break;
        case 0x40:
            // The gauge runs from progress + 2 against the unit's total. The line is written only
            // for the report with progress 0, so it appears once per stage.
            ShowStage(host, ch, "Do Main Flash Programming....", progress + 2, total, firstFour,
                      progress == 0);
            break;
        case 0x50:
            ShowStage(host, ch, "Do EEP Data Programming....", progress + 2, total, false,
                      progress == 0);
            break;
        case 0x70:
            ShowStage(host, ch, "Do Main Flash Verification....", 50, 100, firstFour, true);
            break;
        case 0x80:
            ShowStage(host, ch, "Do EEP Data Verification....", 50, 100, false, true);
            break;
        case 0xA0:
            ShowStage(host, ch, "Do Chip Option Byte Programming....", 50, 100, false, true);
            break;
        case 0xF0:
            CountResult(host, ch, p[2]);
            break;
        default:
            break;
    }
}

bool SaveResultLog(Host& host) {
    // An empty logFolder falls back to the start directory.
    const std::string folder = host.logFolder.empty() ? host.startDirectory : host.logFolder;
    std::string error;
    const InfoLog& log = host.log;
    const auto whole = [&log](std::FILE* out, std::string* why) { return log.WriteTo(out, why); };
    // An empty result means no file was written; error then holds the reason shown to the
    // operator.
    if (!WriteNewTextFile(folder, MakeStampedName(host.clock(), "VizIR_"), ".log", whole, &error)
             .empty())
        return true;
    host.dialogs().MessageBox(error, BoxIcon::Error, BoxButtons::Ok);
    return false;
}

}  // namespace vexlon
