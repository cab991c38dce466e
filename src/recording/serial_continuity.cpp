#include "recording/serial_continuity.h"

#include "core/format.h"
#include "core/number.h"
#include "host/host.h"

namespace vexlon {

bool SerialContinuityApplies(const Host& host) {
    return host.records.sink && host.form.CheckBoxSN.checked && host.chip.chipSelected &&
           host.images.imageLoaded;
}

bool SerialFieldsReadable(const Host& host) {
    return ReadInteger(host.form.GainEdit.text) &&
           (!host.form.CheckBoxSN.checked || ReadInteger(host.form.SNEdit1.text));
}

bool SerialLater(std::uint32_t a, std::uint32_t b) {
    return static_cast<std::int32_t>(a - b) > 0;
}

void ContinueSerialFrom(Host& host, std::optional<std::uint32_t> next, bool startGiven) {
    if (!next || !SerialLater(*next, host.sn.snStart)) return;
    const std::uint32_t from = host.sn.snStart;
    const bool decimal = host.form.ChkBoxSNDP.checked;
    const auto text = [decimal](std::uint32_t v) { return decimal ? Format("%u", v) : Hex8(v); };
    if (startGiven) {
        host.log.AddInfoLine(
            Format("Serial number starts at %s as given, though the production "
                   "records had the job at %s.",
                   text(from).c_str(), text(*next).c_str()));
        return;
    }
    host.sn.snStart = *next;
    host.form.SNEdit1.text = text(*next);
    host.log.AddInfoLine(
        Format("Serial number continues from the production records at %s (the job was at %s).",
               host.form.SNEdit1.text.c_str(), text(from).c_str()));
}

}  // namespace vexlon
