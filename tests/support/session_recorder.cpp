/*
 * Records a HostFixture's session as two transcripts. Callbacks on the host's log and event bus
 * collect lines as they happen, and each Step writes a heading and then, in a fixed order, the
 * requests written to each port since the last step, the log, new message boxes, every gauge and
 * the status bar, records and hold changes. Put, SerialAdvanced, KeepNextSerial and Released only
 * buffer lines, which the next Step emits. Counters per port and for the box list remember what
 * earlier steps reported, and the texts pass through Masked.
 */
#include "session_recorder.h"

#include "core/format.h"
#include "frames.h"
#include "request_line.h"

namespace vexlon::test {

namespace {

const char* IconName(BoxIcon icon) {
    switch (icon) {
        case BoxIcon::Information:
            return "information";
        case BoxIcon::Warning:
            return "warning";
        case BoxIcon::Error:
            return "error";
    }
    return "?";
}

const char* ButtonsName(BoxButtons buttons) {
    switch (buttons) {
        case BoxButtons::Ok:
            return "ok";
        case BoxButtons::YesAbort:
            return "yes/abort";
        case BoxButtons::YesNo:
            return "yes/no";
    }
    return "?";
}

const char* AnswerName(BoxAnswer answer) {
    switch (answer) {
        case BoxAnswer::Ok:
            return "ok";
        case BoxAnswer::Yes:
            return "yes";
        case BoxAnswer::Abort:
            return "abort";
        case BoxAnswer::No:
            return "no";
    }
    return "?";
}

std::string JobText(const RecordJob& job) {
    return Format("part=\"%s\" project=\"%s\" image=%s data=%s settings=%s crc=0x%04X acc=0x%04X",
                  job.partName.c_str(), job.projectFile.c_str(), job.imageSha256.c_str(),
                  job.dataSha256.c_str(), job.settingsDigest.c_str(), job.crcChecksum,
                  job.accChecksum);
}

}  // namespace

SessionRecorder::SessionRecorder(HostFixture& fixture, std::string mask, std::string maskedAs)
    : f_(fixture), mask_(std::move(mask)), maskedAs_(std::move(maskedAs)) {
    // Log lines go both to the log section and to the event stream, which keeps their order among
    // events; a negative index means the log was cleared.
    f_.host->log.onChange = [this](int index, const std::string& line) {
        log_.push_back(index < 0 ? "(log cleared)" : Masked(line));
        eventLines_.push_back(index < 0 ? "log cleared" : "log " + Masked(line));
    };
    f_.host->events.Subscribe(ChannelEvents::kWatcher, [this](const ChannelEvent& e) { Hear(e); });
}

// Both callbacks capture this, so they are removed before the recorder goes away.
SessionRecorder::~SessionRecorder() {
    f_.host->events.Unsubscribe(ChannelEvents::kWatcher);
    f_.host->log.onChange = nullptr;
}

void SessionRecorder::Hear(const ChannelEvent& e) {
    std::string line = Format("event %s", EventKindName(e.kind));
    // Only a channel in 1..kMaxChannels has a gauge to show.
    if (e.channel >= 1 && e.channel <= kMaxChannels) {
        const Gauge& g = f_.host->GaugeOf(e.channel);
        line += Format(" ch=%d gauge=%d/%d%s%s", e.channel, g.progress, g.maxValue,
                       g.red ? " red" : "", g.held ? " held" : "");
    }
    switch (e.kind) {
        case EventKind::RunStarted:
        case EventKind::OperationStarted:
        case EventKind::OperationEnded:
            line += Format(" command=%s", CommandOf(e.command).word);
            break;
        default:
            break;
    }
    if (e.kind == EventKind::OperationStarted) line += Format(" op=0x%02X", e.operation);
    if (e.outcome != Outcome::None) line += Format(" outcome=%s", OutcomeName(e.outcome));
    // A negative status means none; in the same way, a zero value and an empty message are left
    // out.
    if (e.status >= 0) line += Format(" status=0x%02X", e.status);
    if (e.kind == EventKind::Progress) line += Format(" done=%u/%u", e.done, e.total);
    if (e.value != 0) line += Format(" value=%u", e.value);
    if (!e.message.empty()) line += " \"" + Masked(std::string(e.message)) + "\"";
    if (e.record) line += Format(" record=%s", RecordResultName(e.record->result));
    eventLines_.push_back(line);
}

std::string SessionRecorder::Masked(std::string text) const {
    // Every occurrence of mask_ is replaced, and each search starts again from the front.
    for (std::size_t at; !mask_.empty() && (at = text.find(mask_)) != std::string::npos;)
        text.replace(at, mask_.size(), maskedAs_);
    // A path in the scratch folder is written with the system's separator; the fixture holds
    // one transcript for every system.
    for (std::size_t at = text.find(maskedAs_); !maskedAs_.empty() && at != std::string::npos;
         at = text.find(maskedAs_, at + 1)) {
        // From the end of each masked text up to a quote, space or apostrophe, backslashes become
        // slashes: with maskedAs "<tmp>", "<tmp>\logs\a.txt" becomes "<tmp>/logs/a.txt".
        for (std::size_t i = at + maskedAs_.size();
             i < text.size() && text[i] != '"' && text[i] != ' ' && text[i] != '\''; ++i)
            if (text[i] == '\\') text[i] = '/';
    }
    return text;
}

void SessionRecorder::Section(const std::string& heading, std::vector<std::string>& lines) {
    // The heading is written even when there are no lines, so each step shows the same sections;
    // the buffer is emptied for the next step.
    transcript_.Add("### " + heading);
    for (const std::string& line : lines)
        transcript_.Add(line);
    lines.clear();
}

void SessionRecorder::Step(const std::string& name) {
    // The event transcript gets the same step heading, followed by the event lines buffered since
    // the last step.
    transcript_.Add("## " + name);
    events_.Add("## " + name);
    for (const std::string& line : eventLines_)
        events_.Add(line);
    eventLines_.clear();
    // Notes appear only when some were taken; the calls below always run in this order, which the
    // fixtures' line order follows.
    if (!notes_.empty()) Section("notes", notes_);
    Requests();
    Section("log", log_);
    Boxes();
    Gauges();
    Section("records", records_);
    Holds();
}

void SessionRecorder::Requests() {
    for (int ch = 1; ch <= kMaxChannels; ++ch) {
        const std::size_t i = static_cast<std::size_t>(ch - 1);
        const Bytes& written = f_.Port(ch).written;
        // written_[i] counts this port's bytes that earlier steps reported; a port that wrote
        // nothing new gets no heading.
        if (written.size() == written_[i]) continue;
        const Bytes fresh(written.begin() + static_cast<long>(written_[i]), written.end());
        written_[i] = written.size();
        transcript_.Add(Format("### requests port %d", ch));
        for (const Bytes& packet : Unframe(fresh)) {
            // sent_ keeps counting across steps, so request numbers for each port run through the
            // whole session.
            const std::size_t n = ++sent_[i];
            const std::string line = Format("#%zu ", n) + RequestLine(packet);
            // The whole packet in hex goes into the line's detail, which is shown only when this
            // line differs from the fixture.
            transcript_.Add(line,
                            Format("port %d request #%zu, %zu bytes:\n", ch, n, packet.size()) +
                                PacketHex(packet));
        }
    }
}

void SessionRecorder::Boxes() {
    transcript_.Add("### boxes");
    const auto& boxes = f_.dialogs.boxes;
    // boxes_ indexes the dialog records already shown, so each box is reported in exactly one
    // step.
    for (; boxes_ < boxes.size(); ++boxes_) {
        const BoxRecord& box = boxes[boxes_];
        transcript_.Add(Format("[%s, %s -> %s] ", IconName(box.icon), ButtonsName(box.buttons),
                               AnswerName(box.answer)) +
                        Masked(box.text));
    }
}

void SessionRecorder::Gauges() {
    transcript_.Add("### gauges");
    // Every channel's gauge is listed in each step, changed or not.
    for (int ch = 1; ch <= kMaxChannels; ++ch) {
        const Gauge& g = f_.host->GaugeOf(ch);
        transcript_.Add(Format("%d: %d/%d%s%s%s caption=\"%s\"", ch, g.progress, g.maxValue,
                               g.visible ? "" : " hidden", g.red ? " red" : "",
                               g.held ? " held" : "", g.caption.c_str()));
    }
    std::string bar = "status bar:";
    for (const std::string& part : f_.host->form.StatusBar1)
        bar += " \"" + part + "\"";
    transcript_.Add(Masked(bar));
}

void SessionRecorder::Holds() {
    const HoldTable& now = f_.host->hold;
    // hold_ is the table as of the last step; only fields that changed since then produce lines.
    if (now.setting.on != hold_.setting.on || now.setting.after != hold_.setting.after)
        holds_.push_back(
            Format("setting: %s after %d", now.setting.on ? "on" : "off", now.setting.after));
    for (int ch = 1; ch <= kMaxChannels; ++ch) {
        const ChannelHold& was = hold_.Of(ch);
        const ChannelHold& is = now.Of(ch);
        if (was.failuresInRow != is.failuresInRow || was.held != is.held)
            holds_.push_back(Format("channel %d: %d failures in a row%s", ch, is.failuresInRow,
                                    is.held ? ", held" : ""));
    }
    // Copied, so the next step compares against this state.
    hold_ = now;
    Section("holds", holds_);
}

void SessionRecorder::Put(const Record& r) {
    // Goes out in the next Step's records section, followed by an indented line with the job.
    records_.push_back(Masked(Format(
        "%s ch%d %s station=\"%s\" port=%s device=%s unit=\"%s\" status=%d message=\"%s\" "
        "started=%lld ended=%lld offline=%d held=%d serial=%d/0x%X/%u/%s space=\"%s\" "
        "downloaded=%lld "
        "counter=%d/0x%X run=%llu/%s/%lld",
        RecordResultName(r.result), r.channel, r.command.c_str(), r.station.c_str(), r.port.c_str(),
        r.device.c_str(), r.unitModel.c_str(), r.status, r.message.c_str(),
        static_cast<long long>(r.startedMs), static_cast<long long>(r.endedMs), r.offline, r.held,
        r.serialOn, r.serialStart, r.serialIncrement, r.serialBigEndian ? "be" : "le",
        r.serialSpace.c_str(), static_cast<long long>(r.downloadedMs), r.hostCounterOn,
        r.hostCounter, static_cast<unsigned long long>(r.run.number), r.run.command.c_str(),
        static_cast<long long>(r.run.startedMs))));
    records_.push_back(Masked("  job " + JobText(r.job)));
}

void SessionRecorder::SerialAdvanced(const std::string& space, std::uint32_t next) {
    records_.push_back(
        Masked(Format("serial advanced to 0x%X in space \"%s\"", next, space.c_str())));
}

bool SessionRecorder::KeepNextSerial(const std::string& space, std::uint32_t next, std::string*) {
    records_.push_back(Masked(
        Format("serial kept at 0x%X in space \"%s\" before a download", next, space.c_str())));
    // Answers true each time, after noting the kept value.
    return true;
}

void SessionRecorder::Released(const std::string& station, int channel, const std::string& socket,
                               std::int64_t atMs) {
    (void)socket;
    // The socket is left out of the line; the release appears in the next Step's holds section,
    // ahead of the changes that step finds.
    holds_.push_back(Format("released channel %d of station \"%s\" at %lld", channel,
                            station.c_str(), static_cast<long long>(atMs)));
}

}  // namespace vexlon::test
