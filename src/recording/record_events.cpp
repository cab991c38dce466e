/*
 * Turns channel events into records. RecordChannelEvent dispatches each kind, and OperationStarted
 * opens an operation per channel in the RecordKeeper. Emit closes it, builds its Record from Base
 * and hands it through Hand to the sink and to later event slots. A run groups operations:
 * StartRun numbers it and snapshots the job and port-to-device names, while runOpen and runTaken
 * decide when an operation needs a new run. Each channel also keeps the UnitDownload last
 * delivered to its unit, which later records and off-line reports carry.
 */
#include "recording/record_events.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "core/format.h"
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

// Appends the low bytes of value, least significant first: value 0x1234 with bytes 2 gives 0x34,
// 0x12.
void Put(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Every setting that changes what a part receives, except the serial number's running value.
// The serial-number display flags are the window's alone (the byte order reaches the units in
// snFlags): a project saved with decimal display is the same job.
std::string SettingsDigest(const Host& host) {
    const ProgSettings& s = host.settings;
    const SerialNumberSettings& sn = host.sn;
    const SelectedChip& c = host.chip;
    std::vector<std::uint8_t> b;
    // Field order and widths are part of the digest. Reordering or resizing any field changes the
    // digest for settings that did not change.
    for (std::uint8_t v :
         {s.snFlags, s.supplyFlags, s.outputFlags, s.autoDetect, s.insertSettle, s.removeSettle,
          s.powerUpSettle, s.powerDownSettle, s.countLimitOn, s.writeOptionBytes, s.eepWriteAllowed,
          sn.snEnable, sn.snLength, c.targetFlags, c.programFlags, c.familyFlags})
        b.push_back(v);
    Put(b, s.runTime, 2);
    Put(b, s.countLimit, 4);
    Put(b, sn.snIncrement, 2);
    Put(b, sn.snWord, 4);
    b.insert(b.end(), c.optionArea.begin(), c.optionArea.end());
    return Sha256Hex(b.data(), b.size());
}

bool SerialOn(const Host& host) {
    // Serial numbering counts as on only when the form's box is checked and the settings enable
    // it.
    return host.form.CheckBoxSN.checked && host.sn.snEnable != 0;
}

void StartRun(Host& host, const std::string& command) {
    RecordKeeper& k = host.records;
    // Run numbers start at 1. Number 0 means no run yet, which OperationBegin and RunReport test.
    ++k.run.number;
    k.run.startedMs = host.clock().UtcMilliseconds();
    k.run.command = command;
    // A new run has no operation yet. runTaken stays false until the first one joins, so that
    // operation does not start yet another run.
    k.runOpen = 0;
    k.runTaken = false;
    // Job and device names are taken once per run. Records of the run carry these values, not
    // later changes.
    k.job = CurrentJob(host);
    k.devices.clear();
    for (const SerialDevice& d : host.platform.devices.List())
        k.devices[d.portName] = d.deviceName;
}

bool IsDownload(const OpenOperation& op) {
    // Compared by command word, so an operation counts as a download only when its run's command
    // is the Download row's word.
    return op.command == CommandOf(CommandId::Download).word;
}

void PutBlock(Record& r, const UnitDownload& unit, std::int64_t atMs) {
    r.serialOn = unit.serialOn;
    r.serialStart = unit.serialStart;
    r.serialIncrement = unit.serialIncrement;
    r.serialBigEndian = unit.serialBigEndian;
    r.serialSpace = unit.serialSpace;
    r.downloadedMs = atMs;
}

// What a download starting now sends: the job of the run and the serial-number block of the
// configuration, from the settings the run's snapshot took.
UnitDownload Sending(Host& host) {
    UnitDownload d;
    // The job is the run's snapshot, not the job as it stands now.
    d.job = host.records.job;
    d.serialOn = SerialOn(host);
    // Serial fields stay at their defaults when numbering is off.
    if (d.serialOn) {
        d.serialStart = host.sn.snStart;
        d.serialIncrement = host.sn.snIncrement;
        d.serialBigEndian = (host.settings.snFlags & kSnFlagBigEndian) != 0;
    }
    d.serialSpace = SerialSpaceKey(CurrentSerialSpace(host));
    return d;
}

// To the sink, then to the slots after the records' own.
void Hand(Host& host, const Record& record) {
    if (RecordKeeper& k = host.records; k.sink) k.sink->Put(record);
    ChannelEvent kept{EventKind::RecordKept, record.channel};
    // The event points at the caller's record, which lives only as long as this call. A slot that
    // keeps it past PassOn must copy it.
    kept.record = &record;
    host.events.PassOn(ChannelEvents::kRecords, kept);
}

Record Base(Host& host, int ch, std::int64_t startedMs) {
    RecordKeeper& k = host.records;
    Record r;
    r.station = k.station;
    r.startedMs = startedMs;
    r.endedMs = host.clock().UtcMilliseconds();
    r.channel = ch;
    r.port = host.ch[ch].PortName;
    // The socket falls back to the port name when the channel has none.
    r.socket = host.ch[ch].socket.empty() ? r.port : host.ch[ch].socket;
    // The device name comes from the run's snapshot, so a port that appeared after the run started
    // leaves device unset.
    if (auto d = k.devices.find(r.port); d != k.devices.end()) r.device = d->second;
    r.unitModel = k.unitModel[static_cast<std::size_t>(ch - 1)];
    r.hostVersion = VEXLON_VERSION;
    r.job = k.job;
    r.run = k.run;
    r.command = k.run.command;
    const UnitDownload& unit = k.DownloadOf(ch);
    // atMs of 0 means no download is known for the unit, and then the serial block fields stay
    // unset.
    if (unit.atMs != 0) PutBlock(r, unit, unit.atMs);
    return r;
}

void Emit(Host& host, int ch, RecordResult result, int status, const std::string& message,
          bool held = false) {
    RecordKeeper& k = host.records;
    OpenOperation& op = k.Of(ch);
    // A channel with no open operation produces nothing, so a second end of the same operation is
    // ignored.
    if (!op.open) return;
    op.open = false;
    // Guarded so runOpen never drops below 0.
    if (k.runOpen > 0) --k.runOpen;
    Record r = Base(host, ch, op.startedMs);
    r.command = op.command;
    r.hostCounterOn = op.hostCounterOn;
    r.hostCounter = op.hostCounter;
    // A download that ended good is the unit's configuration from now on; its own record tells
    // the block it carried, whatever its end.
    if (IsDownload(op)) {
        // Only a good end replaces DownloadOf(ch), stamped with the record's end time. Any other
        // end leaves the last good download in place.
        if (result == RecordResult::Good) {
            k.DownloadOf(ch) = op.sending;
            k.DownloadOf(ch).atMs = r.endedMs;
        }
        // Overwrites whatever Base put from the unit's earlier download.
        PutBlock(r, op.sending, r.endedMs);
    }
    r.result = result;
    r.status = status;
    r.message = message;
    r.held = held;
    Hand(host, r);
}

}  // namespace

std::string SerialSpaceKey(const SerialSpace& space) {
    // Name "lot", part "P1", address 0x1000, length 4 and big-endian give "lot|P1|00001000|4|be".
    return Format("%s|%s|%08X|%u|%s", space.name.c_str(), space.part.c_str(), space.address,
                  unsigned{space.length}, space.bigEndian ? "be" : "le");
}

SerialSpace CurrentSerialSpace(const Host& host) {
    const RecordKeeper& k = host.records;
    // The name falls back to the project file when no serial space name is set.
    return {.name = k.serialSpaceName.empty() ? k.projectFile : k.serialSpaceName,
            .part = host.chip.partName,
            .address = host.sn.snWord,
            .length = host.sn.snLength,
            .bigEndian = host.form.SNOrderChk.checked};
}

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
    // Reached only for a value outside the listed results, which then reads as a failure.
    return "ng";
}

RecordJob CurrentJob(Host& host) {
    RecordJob job;
    const SelectedChip& c = host.chip;
    job.partName = c.partName;
    job.projectFile = host.records.projectFile;
    const auto& image = host.images.image;
    // The image hash covers flashEnd - flashStart + 1 bytes from the image's first byte, capped at
    // the image size. flashStart 0 and flashEnd 0x7FFF give 32768 bytes, or fewer if the image is
    // shorter. With flashEnd below flashStart, imageSha256 stays at its default.
    if (c.flashEnd >= c.flashStart) {
        const std::size_t length =
            std::min<std::size_t>(std::size_t{c.flashEnd} - c.flashStart + 1, image.size());
        job.imageSha256 = Sha256Hex(image.data(), length);
    }
    // The data area is fingerprinted only when the part has one and writing it is allowed, again
    // capped at the loaded size.
    if (c.eepSize != 0 && host.settings.eepWriteAllowed) {
        const std::size_t length = std::min<std::size_t>(c.eepSize, host.images.nvm.size());
        job.dataSha256 = Sha256Hex(host.images.nvm.data(), length);
    }
    job.settingsDigest = SettingsDigest(host);
    job.crcChecksum = host.images.crcChecksum;
    job.accChecksum = host.images.accChecksum;
    return job;
}

namespace {

void RunStart(Host& host, const char* command) {
    // Nothing is recorded while the keeper is not Active.
    if (host.records.Active()) StartRun(host, command);
}

void OperationBegin(Host& host, int ch) {
    RecordKeeper& k = host.records;
    OpenOperation& op = k.Of(ch);
    // A begin on a channel whose operation is still open is ignored, so a duplicate start opens
    // nothing.
    if (!k.Active() || op.open) return;
    // An operation after its run has ended (or with no run at all) starts a run of its own.
    if (k.run.number == 0 || (k.runTaken && k.runOpen == 0))
        StartRun(host, OperationName(host.ch[ch].OpCode));
    // Run 3 begins with runOpen 0 and runTaken false. Two channels join (runOpen 2) and both end
    // (0). The next begin, with runTaken true and runOpen 0, starts run 4, named after that
    // channel's operation.
    k.runTaken = true;
    ++k.runOpen;
    // The reset clears everything left from the previous operation on this channel before the new
    // one is stamped.
    op = OpenOperation{};
    op.open = true;
    op.startedMs = host.clock().UtcMilliseconds();
    op.command = k.run.command;
    op.hostCounterOn = SerialOn(host);
    if (op.hostCounterOn) op.hostCounter = host.sn.snStart;
    // What a download will send is captured at its start, so settings changed during it do not
    // alter its record.
    if (IsDownload(op)) op.sending = Sending(host);
}

RecordResult ResultOf(Outcome outcome) {
    switch (outcome) {
        case Outcome::Ok:
        // None counts as good; ReceiveError, further down, counts as failed.
        case Outcome::None:
            return RecordResult::Good;
        case Outcome::TimedOut:
            return RecordResult::TimedOut;
        case Outcome::HungUp:
            return RecordResult::HungUp;
        case Outcome::Interrupted:
            return RecordResult::Interrupted;
        case Outcome::Failed:
        case Outcome::ReceiveError:
            return RecordResult::Failed;
    }
    return RecordResult::Failed;
}

void OperationEnd(Host& host, const ChannelEvent& e) {
    if (!host.records.Active()) return;
    // The hold has judged the end before the record is made: a failure that held the channel
    // says so.
    const bool held = e.outcome != Outcome::Interrupted && host.ch.OutcomeOf(e.channel).heldAfter;
    Emit(host, e.channel, ResultOf(e.outcome), e.status, std::string(e.message), held);
}

void RunReport(Host& host, const ChannelEvent& e) {
    RecordKeeper& k = host.records;
    if (!k.Active()) return;
    const int ch = e.channel;
    // A report with no run yet opens an Offline run for it.
    if (k.run.number == 0) StartRun(host, CommandOf(CommandId::Offline).word);
    OpenOperation& op = k.Of(ch);
    const std::int64_t now = host.clock().UtcMilliseconds();
    // The start is the time OfflineRunStarted stamped; without one, the record starts and ends at
    // now. Clearing the stamp afterwards makes the next report without a start fall back to now.
    Record r = Base(host, ch, op.offlineStartedMs != 0 ? op.offlineStartedMs : now);
    op.offlineStartedMs = 0;
    // The unit runs what was downloaded into it, not what the host has loaded since; without a
    // download by this program the job is not known.
    r.job = k.DownloadOf(ch).atMs != 0 ? k.DownloadOf(ch).job : RecordJob{};
    r.command = CommandOf(CommandId::Offline).word;
    r.offline = true;
    // Any outcome but Ok reads as failed.
    r.result = e.outcome == Outcome::Ok ? RecordResult::Good : RecordResult::Failed;
    r.status = e.status;
    r.message = std::string(e.message);
    Hand(host, r);
}

void SerialAdvanced(Host& host) {
    RecordKeeper& k = host.records;
    // Only with a sink and serial numbering on: the space key and the new start value go to the
    // sink.
    if (k.sink && SerialOn(host))
        k.sink->SerialAdvanced(SerialSpaceKey(CurrentSerialSpace(host)), host.sn.snStart);
}

}  // namespace

void RecordChannelEvent(Host& host, const ChannelEvent& e) {
    switch (e.kind) {
        case EventKind::RunStarted:
            RunStart(host, CommandOf(e.command).word);
            break;
        case EventKind::UnitFound:
            // The model is kept per channel at channel minus 1 and read later by Base.
            host.records.unitModel[static_cast<std::size_t>(e.channel - 1)] =
                std::string(e.message);
            // A search may number the units anew: what a channel's unit holds is found by its
            // port.
            host.records.DownloadOf(e.channel) =
                host.records.sink ? host.records.sink->LastDownload(host.ch[e.channel].PortName)
                                  : UnitDownload{};
            break;
        case EventKind::OperationStarted:
            OperationBegin(host, e.channel);
            break;
        case EventKind::OperationEnded:
            OperationEnd(host, e);
            break;
        case EventKind::OfflineRunStarted:
            // Stamped even when the keeper is inactive; RunReport uses the stamp and clears it.
            host.records.Of(e.channel).offlineStartedMs = host.clock().UtcMilliseconds();
            break;
        case EventKind::OfflineRunReport:
            RunReport(host, e);
            break;
        case EventKind::SerialAdvanced:
            SerialAdvanced(host);
            break;
        case EventKind::ChannelReleased:
            // The release goes straight to the sink, and no record is made.
            if (RecordKeeper& k = host.records; k.sink)
                k.sink->Released(k.station, e.channel, std::string(e.message),
                                 host.clock().UtcMilliseconds());
            break;
        default:
            break;
    }
}

}  // namespace vexlon
