/*
 * Decides how the production records' serial position and the operator's start value meet:
 * ContinueSerialFrom moves the start value forward only when the journal is later, and
 * KeepSerialBeforeDownload stores the start value in the sink before a download, stopping the
 * download only while records are required.
 */
#include "recording/serial_continuity.h"

#include "core/format.h"
#include "core/number.h"
#include "host/host.h"
#include "recording/record_events.h"

namespace vexlon {

bool SerialContinuityApplies(const Host& host) {
    return host.records.sink && host.form.CheckBoxSN.checked && host.chip.chipSelected &&
           host.images.imageLoaded;
}

bool SerialFieldsReadable(const Host& host) {
    return static_cast<bool>(ReadInteger(host.form.SNEdit1.text));
}

bool SerialLater(std::uint32_t a, std::uint32_t b) {
    // Signed difference: a = 0x00000010 and b = 0xFFFFFFF0 give 0x20, which is 32 > 0, so a is
    // later; swapped it is -32, so not; equal values are never later.
    return static_cast<std::int32_t>(a - b) > 0;
}

void ContinueSerialFrom(Host& host, std::optional<std::uint32_t> next, bool startGiven) {
    // The field, not the last snapshot: it is what the next command sends.
    const NumberResult field = ReadInteger(host.form.SNEdit1.text);
    if (!next || !field) return;
    const auto from = static_cast<std::uint32_t>(*field.value);
    // An equal or earlier journal value leaves the field as it is, so this never moves a start
    // value back.
    if (!SerialLater(*next, from)) return;
    const bool decimal = host.form.ChkBoxSNDP.checked;
    const auto text = [decimal](std::uint32_t v) { return decimal ? Format("%u", v) : Hex8(v); };
    if (startGiven) {
        host.log.AddInfoLine(
            Format("Serial number starts at %s as given, though the production "
                   "records had the job at %s.",
                   text(from).c_str(), text(*next).c_str()));
        return;
    }
    // The value and the field text change together, in the base the decimal box asks for, so the
    // next command sends what the log names.
    host.sn.snStart = *next;
    host.form.SNEdit1.text = text(*next);
    host.log.AddInfoLine(
        Format("Serial number continues from the production records at %s (the job was at %s).",
               host.form.SNEdit1.text.c_str(), text(from).c_str()));
}

std::optional<std::string> KeepSerialBeforeDownload(Host& host) {
    RecordKeeper& k = host.records;
    // Nothing is kept without a sink, with the serial box unchecked, or with snEnable at zero.
    if (!k.sink || !host.form.CheckBoxSN.checked || host.sn.snEnable == 0) return std::nullopt;
    const std::string space = SerialSpaceKey(CurrentSerialSpace(host));
    std::string why;
    if (k.sink->KeepNextSerial(space, host.sn.snStart, &why)) return std::nullopt;
    const std::string text =
        Format("The serial number %s could not be kept in the production records (%s).",
               Hex8(host.sn.snStart).c_str(), why.c_str());
    if (!k.required) {
        host.log.AddInfoLine(text + " The download goes on unrecorded.");
        return std::nullopt;
    }
    return text + " Nothing was downloaded.";
}

}  // namespace vexlon
