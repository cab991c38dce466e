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

void ContinueSerialFrom(Host& host, std::optional<std::uint32_t> next) {
    if (!next || *next <= host.sn.snStart) return;
    const std::uint32_t from = host.sn.snStart;
    host.sn.snStart = *next;
    const bool decimal = host.form.ChkBoxSNDP.checked;
    host.form.SNEdit1.text = decimal ? Format("%u", *next) : Hex8(*next);
    host.log.AddInfoLine(Format(
        "Serial number continues from the production records at %s (the job was at %s).",
        host.form.SNEdit1.text.c_str(), (decimal ? Format("%u", from) : Hex8(from)).c_str()));
}

}  // namespace vexlon
