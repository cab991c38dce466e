/*
 * Decides how much of a loaded file a load keeps, for the part's main flash or for its data area
 * as a data file is read. Each window function returns an address range and a judge that the
 * loader calls with the file's extent. The judge first checks whether a record file may have been
 * cut short, then compares the bytes inside the window with all the bytes. It either takes the
 * file or returns the reason for refusing it, recording the refusal kind, and whether the operator
 * answered No, in the caller's verdict.
 */
#include "job/image_fit.h"

#include "core/format.h"
#include "host/host.h"

namespace vexlon {

namespace {

// Each bound is printed with at least eight hex digits, e.g. 0x8000 and 0xFFFF give
// "0x00008000..0x0000FFFF".
std::string Range(std::uint64_t first, std::uint64_t last) {
    return Format("0x%08llX..0x%08llX", static_cast<unsigned long long>(first),
                  static_cast<unsigned long long>(last));
}

std::string FlashRange(const SelectedChip& chip) {
    return Range(chip.flashStart, chip.flashEnd);
}

// Asks or follows the policy; true when the file is to be taken.
bool Settle(Host& host, LoadDoubt doubt, const std::string& question, FitVerdict* verdict) {
    // The two fixed policies settle the matter without a box. Only the remaining policy asks, and
    // a No marks the verdict so the caller does not show the refusal a second time.
    if (doubt == LoadDoubt::kAccept) return true;
    if (doubt == LoadDoubt::kRefuse) return false;
    const BoxAnswer answer =
        host.dialogs().MessageBox(question, BoxIcon::Warning, BoxButtons::YesNo);
    if (answer == BoxAnswer::Yes) return true;
    verdict->operatorDeclined = true;
    return false;
}

// The reason an incomplete file is refused, or empty when it is taken.
std::string JudgeCompleteness(Host& host, const std::string& path, const std::string& endRecord,
                              const FileExtent& e, FitVerdict* verdict) {
    // Binary files pass an empty endRecord, so they are never judged incomplete. The question is
    // put only when the extent reports the file as not complete.
    if (e.complete || endRecord.empty()) return {};
    const std::string what =
        Format("the file ends at line %zu without %s", e.lastLine, endRecord.c_str());
    const std::string question = Format(
        "File \"%s\" ends at line %zu without %s: it may have been cut short.\n\nLoad it "
        "all the same?",
        path.c_str(), e.lastLine, endRecord.c_str());
    // When the file is taken here the judge goes on to the fit checks. A refusal returns the short
    // reason with the kIncomplete kind already set.
    if (Settle(host, host.images.policy.incomplete, question, verdict)) return {};
    verdict->refusal = LoadRefusal::kIncomplete;
    return what + "; it may have been cut short";
}

}  // namespace

LoadWindow MainFlashWindow(Host& host, const std::string& path, const std::string& endRecord,
                           FitVerdict* verdict) {
    LoadWindow window;
    window.first = host.chip.flashStart;
    window.last = host.chip.flashEnd;
    // The judge outlives this call. It therefore copies path and endRecord but keeps host and
    // verdict by reference and pointer, which must stay valid until the load has run.
    window.judge = [&host, path, endRecord, verdict](const FileExtent& e) -> std::string {
        if (std::string why = JudgeCompleteness(host, path, endRecord, e, verdict); !why.empty())
            return why;
        const SelectedChip& chip = host.chip;
        // A file with nothing inside the window is refused outright, with no question, whatever
        // the outside policy says.
        if (e.inside == 0) {
            verdict->refusal = LoadRefusal::kNothingInside;
            return Format("its data (%s) lie outside the part's main flash (%s)",
                          Range(e.low, e.high).c_str(), FlashRange(chip).c_str());
        }
        if (e.inside == e.bytes) return {};
        // Worked case: a 1000-byte file with 900 bytes inside gives outside = 100, and the
        // question reads "100 of its 1000 bytes".
        const auto outside = static_cast<unsigned long long>(e.bytes - e.inside);
        const auto all = static_cast<unsigned long long>(e.bytes);
        const std::string question = Format(
            "File \"%s\" holds data at %s; the part's main flash is %s.\n\n%llu of its %llu "
            "bytes lie outside it and would not be programmed. Load the file without them?",
            path.c_str(), Range(e.low, e.high).c_str(), FlashRange(chip).c_str(), outside, all);
        // Taking the file records the dropped count in the information log, so bytes left out are
        // never dropped without a word.
        if (Settle(host, host.images.policy.outside, question, verdict)) {
            host.log.AddInfoLine(
                Format("File \"%s\": %llu bytes outside the part's main flash (%s) were left out",
                       path.c_str(), outside, FlashRange(chip).c_str()));
            return {};
        }
        verdict->refusal = LoadRefusal::kOutside;
        return Format("%llu of its %llu bytes (%s) lie outside the part's main flash (%s)", outside,
                      all, Range(e.low, e.high).c_str(), FlashRange(chip).c_str());
    };
    return window;
}

LoadWindow DataAreaWindow(Host& host, const std::string& path, const std::string& endRecord,
                          FitVerdict* verdict) {
    LoadWindow window;
    const SelectedChip& chip = host.chip;
    window.first = chip.flashStart;
    // Worked case: with flashStart 0 and eepSize 256, the window is 0x00..0xFF.
    window.last = chip.flashStart + chip.eepSize - 1;
    window.judge = [&host, path, endRecord, verdict](const FileExtent& e) -> std::string {
        if (std::string why = JudgeCompleteness(host, path, endRecord, e, verdict); !why.empty())
            return why;
        // Unlike main flash, the data area has no policy question: any byte outside the window
        // refuses the file as kTooLarge.
        if (e.inside == e.bytes) return {};
        verdict->refusal = LoadRefusal::kTooLarge;
        const unsigned size = host.chip.eepSize;
        // An empty endRecord marks a binary file, so the message speaks of its length rather than
        // of its addresses.
        if (endRecord.empty())
            return Format("the file is %llu bytes long, longer than the part's %u-byte data area",
                          static_cast<unsigned long long>(e.bytes), size);
        return Format("its data (%s) do not fit the part's %u-byte data area, read from %s",
                      Range(e.low, e.high).c_str(), size,
                      Range(host.chip.flashStart, host.chip.flashStart + size - 1).c_str());
    };
    return window;
}

}  // namespace vexlon
