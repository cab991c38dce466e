#include "recording/serial_duplicates.h"

#include "core/format.h"
#include "host/host.h"

namespace vexlon {

void ReportSerialDuplicates(Host& host, const std::vector<SerialDuplicate>& found) {
    if (found.empty()) return;
    const bool decimal = host.form.ChkBoxSNDP.checked;
    for (const SerialDuplicate& d : found) {
        const std::string serial = decimal ? Format("%u", d.serial) : Hex8(d.serial);
        host.log.AddInfoLine(Format(
            "Serial-number start value %s of this job (%s) was also "
            "downloaded to units at station %s at %s.",
            serial.c_str(), d.part.c_str(), d.otherStation.c_str(), d.otherEndedUtc.c_str()));
    }
    host.dialogs().MessageBox(
        Format("%zu serial-number start value(s) downloaded here had already been downloaded to "
               "units at another station for the same job: their parts may carry the same serial "
               "numbers. The information log names them.",
               found.size()),
        BoxIcon::Warning, BoxButtons::Ok);
}

}  // namespace vexlon
