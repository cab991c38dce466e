/*
 * Records runs and operations through direct calls from the host. RecordRunStart and
 * RecordOperationBegin open runs and per-channel operations in the RecordKeeper. RecordTimedOut
 * and RecordHungUp mark an open operation, and RecordOperationEnd or RecordAbandoned close it
 * through Emit. Emit builds the record from Base and gives it to the keeper's Hand. Off-line run
 * reports and serial-number steps are recorded without an open operation, while runOpen and
 * runTaken decide when an operation needs a run of its own.
 */
#include "recording/record_hooks.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "core/sha256.h"
#include "host/command_table.h"
#include "host/host.h"

namespace vexlon {

namespace {

// The command name of an operation started outside a run.
const char* OperationName(std::uint8_t op) {
    const CommandRow* row = CommandOfOperation(op);
    return row ? row->word : "operation";
}

void Put(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Every setting that changes what a part receives, except the serial number's running value.
std::string SettingsDigest(const Host& host) {
    const ProgSettings& s = host.settings;
    const SerialNumberSettings& sn = host.sn;
    const SelectedChip& c = host.chip;
    std::vector<std::uint8_t> b;
    // Field order and widths shape the digest, and the serial display flags are included.
    // Reordering or resizing any field changes the digest for settings that did not change.
    for (std::uint8_t v : {s.snFlags, s.supplyFlags, s.outputFlags, s.autoDetect, s.insertSettle,
                           s.removeSettle, s.powerUpSettle, s.powerDownSettle, s.countLimitOn,
                           s.writeOptionBytes, s.eepWriteAllowed, sn.snEnable, sn.snLength,
                           sn.snDisplayFlags, c.targetFlags, c.programFlags, c.familyFlags})
        b.push_back(v);
    Put(b, s.runTime, 2);
    Put(b, s.countLimit, 4);
    Put(b, sn.snIncrement, 2);
    Put(b, sn.snWord, 4);
    b.insert(b.end(), c.optionArea.begin(), c.optionArea.end());
    return Sha256Hex(b.data(), b.size());
}

bool SerialOn(const Host& host) {
    return host.form.CheckBoxSN.checked && host.sn.snEnable != 0;
}

void StartRun(Host& host, const std::string& command) {
    RecordKeeper& k = host.records;
    // Run number 0 means no run yet; the first StartRun makes it 1.
    ++k.run.number;
    k.run.startedMs = host.clock().UtcMilliseconds();
    k.run.command = command;
    k.runOpen = 0;
    // runTaken false lets the first operation join this run instead of starting another.
    k.runTaken = false;
    k.job = CurrentJob(host);
    k.devices.clear();
    for (const SerialDevice& d : host.platform.devices.List())
        k.devices[d.portName] = d.deviceName;
}

Record Base(Host& host, int ch, std::int64_t startedMs) {
    RecordKeeper& k = host.records;
    Record r;
    r.station = k.station;
    r.startedMs = startedMs;
    r.endedMs = host.clock().UtcMilliseconds();
    r.channel = ch;
    r.port = host.ch[ch].PortName;
    // The device comes from the run's snapshot, so ports seen after the run started get no device.
    if (auto d = k.devices.find(r.port); d != k.devices.end()) r.device = d->second;
    r.unitModel = k.unitModel[static_cast<std::size_t>(ch - 1)];
    r.job = k.job;
    r.run = k.run;
    r.command = k.run.command;
    return r;
}

void Emit(Host& host, int ch, RecordResult result, int status, const std::string& message,
          bool held = false) {
    RecordKeeper& k = host.records;
    OpenOperation& op = k.Of(ch);
    // Without an open operation nothing is recorded, so RecordAbandoned after an end produces
    // nothing.
    if (!op.open) return;
    op.open = false;
    if (k.runOpen > 0) --k.runOpen;
    Record r = Base(host, ch, op.startedMs);
    r.command = op.command;
    // Serial fields come from the operation's start, not from the settings now.
    r.serialOn = op.serialOn;
    r.serialStart = op.serialStart;
    r.serialIncrement = op.serialIncrement;
    r.result = result;
    r.status = status;
    r.message = message;
    r.held = held;
    k.Hand(r);
}

}  // namespace

const char* RecordResultName(RecordResult result) {
    switch (result) {
        case RecordResult::Good:
            return "ok";
        case RecordResult::Failed:
            return "ng";
        case RecordResult::TimedOut:
            return "timeout";
        case RecordResult::HungUp:
            return "hangup";
        case RecordResult::Interrupted:
            return "interrupted";
    }
    return "ng";
}

RecordJob CurrentJob(Host& host) {
    RecordJob job;
    const SelectedChip& c = host.chip;
    job.partName = c.partName;
    job.projectFile = host.records.projectFile;
    const auto& image = host.images.image;
    if (c.flashEnd >= c.flashStart) {
        const std::size_t length =
            std::min<std::size_t>(std::size_t{c.flashEnd} - c.flashStart + 1, image.size());
        job.imageSha256 = Sha256Hex(image.data(), length);
    }
    if (c.eepSize != 0 && host.settings.eepWriteAllowed) {
        const std::size_t length = std::min<std::size_t>(c.eepSize, host.images.nvm.size());
        job.dataSha256 = Sha256Hex(host.images.nvm.data(), length);
    }
    job.settingsDigest = SettingsDigest(host);
    job.crcChecksum = host.images.crcChecksum;
    job.accChecksum = host.images.accChecksum;
    return job;
}

void RecordRunStart(Host& host, const char* command) {
    if (host.records.Active()) StartRun(host, command);
}

void RecordOperationBegin(Host& host, int ch) {
    RecordKeeper& k = host.records;
    OpenOperation& op = k.Of(ch);
    if (!k.Active() || op.open) return;
    // An operation after its run has ended (or with no run at all) starts a run of its own.
    if (k.run.number == 0 || (k.runTaken && k.runOpen == 0))
        StartRun(host, OperationName(host.ch[ch].OpCode));
    k.runTaken = true;
    ++k.runOpen;
    // The reset clears timedOut and hungUp left over from the previous operation.
    op = OpenOperation{};
    op.open = true;
    op.startedMs = host.clock().UtcMilliseconds();
    op.command = k.run.command;
    op.serialOn = SerialOn(host);
    if (op.serialOn) {
        op.serialStart = host.sn.snStart;
        op.serialIncrement = host.sn.snIncrement;
    }
}

void RecordOperationEnd(Host& host, int ch) {
    RecordKeeper& k = host.records;
    if (!k.Active() || !k.Of(ch).open) return;
    const OperationOutcome& out = host.ch.OutcomeOf(ch);
    const OpenOperation& op = k.Of(ch);
    // Hang-up takes precedence over timeout, which takes precedence over the status. With a
    // status, only 0x00 and 0x06 count as good; without one, the failed flag decides. timedOut set
    // with status 0x00 gives TimedOut; no flags with status 0x02 gives Failed.
    RecordResult result = RecordResult::Good;
    if (op.hungUp)
        result = RecordResult::HungUp;
    else if (op.timedOut)
        result = RecordResult::TimedOut;
    else if (out.hasStatus ? !(out.status == 0x00 || out.status == 0x06) : out.failed)
        result = RecordResult::Failed;
    // Status -1 marks that the unit gave none.
    Emit(host, ch, result, out.hasStatus ? out.status : -1, out.message, out.heldAfter);
}

void RecordTimedOut(Host& host, int ch) {
    // The flag is set even with no open operation; the next begin's reset clears it.
    host.records.Of(ch).timedOut = true;
}

void RecordHungUp(Host& host, int ch) {
    // On an idle channel the call changes nothing.
    if (host.ch[ch].Busy) host.records.Of(ch).hungUp = true;
}

void RecordAbandoned(Host& host, int ch, const char* why) {
    // Closes the operation as Interrupted, with status -1 and why as its message. Emit ignores the
    // call when nothing is open.
    if (host.records.Active()) Emit(host, ch, RecordResult::Interrupted, -1, why);
}

void RecordOfflineStart(Host& host, int ch) {
    // No Active check: the stamp is kept either way, and RecordRunReport uses it and clears it.
    host.records.Of(ch).offlineStartedMs = host.clock().UtcMilliseconds();
}

void RecordRunReport(Host& host, int ch, std::uint8_t result, const std::string& text) {
    RecordKeeper& k = host.records;
    if (!k.Active()) return;
    if (k.run.number == 0) StartRun(host, CommandOf(CommandId::Offline).word);
    OpenOperation& op = k.Of(ch);
    const std::int64_t now = host.clock().UtcMilliseconds();
    // The start comes from the stamp, or is now when there is none.
    Record r = Base(host, ch, op.offlineStartedMs != 0 ? op.offlineStartedMs : now);
    op.offlineStartedMs = 0;
    r.command = CommandOf(CommandId::Offline).word;
    r.offline = true;
    // Only 0x06 reads as good here; the raw byte stays as the status.
    r.result = result == 0x06 ? RecordResult::Good : RecordResult::Failed;
    r.status = result;
    r.message = text;
    k.Hand(r);
}

void RecordSerialAdvanced(Host& host) {
    RecordKeeper& k = host.records;
    // The sink gets the run's job and the new start value, only with a sink and serial numbering
    // on.
    if (k.sink && SerialOn(host)) k.sink->SerialAdvanced(k.job, host.sn.snStart);
}

}  // namespace vexlon
