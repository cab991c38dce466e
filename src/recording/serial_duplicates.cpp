/*
 * Turns the serial checks' results into operator messages: each duplicate or unchecked start value
 * gets its own information-log line, then one warning box counts them all; an empty list returns
 * before any line or box.
 */
#include "recording/serial_duplicates.h"

#include "core/format.h"
#include "host/host.h"

namespace vexlon {

void ReportSerialDuplicates(Host& host, const std::vector<SerialDuplicate>& found) {
    if (found.empty()) return;
    const bool decimal = host.form.ChkBoxSNDP.checked;
    for (const SerialDuplicate& d : found) {
        // The decimal box picks the base, as in the serial field, so the log shows the value as
        // the operator typed it.
        const std::string serial = decimal ? Format("%u", d.serial) : Hex8(d.serial);
        // Rows from before serial spaces were compared by their job.
        const std::string where = d.space.empty() ? "of this job (" + d.part + ")"
                                                  : "of serial space \"" + d.space + "\"";
        host.log.AddInfoLine(
            Format("Serial-number start value %s %s was also downloaded to "
                   "units at station %s at %s.",
                   serial.c_str(), where.c_str(), d.otherStation.c_str(), d.otherEndedUtc.c_str()));
    }
    // One box per call whatever the count, after all the lines, so the log already names each
    // value when the operator reads it.
    host.dialogs().MessageBox(
        Format("%zu serial-number start value(s) downloaded here had already been downloaded to "
               "units at another station in the same serial space: their parts may carry the same "
               "serial numbers. The information log names them.",
               found.size()),
        BoxIcon::Warning, BoxButtons::Ok);
}

void ReportUncheckedSerials(Host& host, const std::vector<std::uint32_t>& starts) {
    if (starts.empty()) return;
    const bool decimal = host.form.ChkBoxSNDP.checked;
    for (const std::uint32_t start : starts)
        host.log.AddInfoLine(
            Format("Serial-number start value %s downloaded here could not be checked: central "
                   "database away.",
                   (decimal ? Format("%u", start) : Hex8(start)).c_str()));
    // As above, one box for the whole list after its lines, with the count taken from size().
    host.dialogs().MessageBox(
        Format("%zu serial-number start value(s) downloaded here could not be checked: central "
               "database away. They are checked when the records reach it, and told then if "
               "another station had downloaded them. The information log names them.",
               starts.size()),
        BoxIcon::Warning, BoxButtons::Ok);
}

}  // namespace vexlon
