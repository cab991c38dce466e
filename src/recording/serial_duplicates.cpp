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
            "Serial number %s (%s, channel %d) was already programmed into a good part of this "
            "job by station %s at %s.",
            serial.c_str(), d.part.c_str(), d.channel, d.otherStation.c_str(),
            d.otherEndedUtc.c_str()));
    }
    host.dialogs().MessageBox(
        Format("%zu serial number(s) programmed here had already been programmed into good parts "
               "of the same job by another station. The information log names them.",
               found.size()),
        BoxIcon::Warning, BoxButtons::Ok);
}

}  // namespace vexlon
