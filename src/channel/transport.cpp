#include "channel/transport.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "channel/operation.h"
#include "channel/port_close.h"
#include "channel/replies.h"
#include "channel/run_report.h"
#include "core/format.h"
#include "host/host.h"
#include "protocol/frame_codec.h"

namespace vexlon {

namespace {

// Makes room in a full receive buffer that holds no complete frame: what lies before the
// newest 0xC0 can no longer belong to a frame. With no 0xC0, or only the one at the start of a
// frame already longer than any valid frame, nothing can.
void DropStaleBytes(LinkBuffers& link, ChannelState& c) {
    std::size_t k = c.RxLength;
    while (k > 0 && link.receive[k - 1] != kFrameEnd)
        --k;
    const std::size_t newest = k > 0 ? k - 1 : 0;
    if (k == 0 || newest == 0) {
        c.RxLength = 0;
        return;
    }
    const std::size_t rest = c.RxLength - newest;
    std::memmove(link.receive.data(), link.receive.data() + newest, rest);
    c.RxLength = static_cast<std::uint16_t>(rest);
}

// Cuts and hands on every complete frame; keeps the bytes of an incomplete one.
void ProcessFrames(Host& host, int ch) {
    LinkBuffers& link = host.Link(ch);
    ChannelState& c = host.ch[ch];
    std::size_t pos = 0;
    for (;;) {
        const std::size_t saved = pos;
        const CutResult r = CutFrame(link, c.RxLength, pos);
        if (r == CutResult::Incomplete) {
            pos = saved;
            break;
        }
        if (r == CutResult::Overlong) continue;
        const std::uint16_t before = c.RxLength;
        if (c.Connected)
            HandleReply(host, ch);
        else
            IdentifyReply(host, ch);
        // A handler that waited in a box may have let a command clear the receive buffer.
        if (c.RxLength != before) return;
    }
    const std::size_t rest = c.RxLength - pos;
    if (rest > 0 && pos > 0) std::memmove(link.receive.data(), link.receive.data() + pos, rest);
    c.RxLength = static_cast<std::uint16_t>(rest);
}

void Consume(Host& host, int ch, const std::uint8_t* data, std::size_t count) {
    LinkBuffers& link = host.Link(ch);
    ChannelState& c = host.ch[ch];
    const ReceiveGuard& guard = host.receiveGuards[static_cast<std::size_t>(ch - 1)];
    while (count > 0 && !guard.dropRest) {
        std::size_t space = link.receive.size() - c.RxLength;
        if (space == 0) {
            DropStaleBytes(link, c);
            space = link.receive.size() - c.RxLength;
        }
        const std::size_t n = count < space ? count : space;
        std::memcpy(link.receive.data() + c.RxLength, data, n);
        c.RxLength = static_cast<std::uint16_t>(c.RxLength + n);
        data += n;
        count -= n;
        ProcessFrames(host, ch);
    }
}

}  // namespace

void ReceiveData(Host& host, int ch, const std::uint8_t* data, std::size_t count) {
    ReceiveGuard& guard = host.receiveGuards[static_cast<std::size_t>(ch - 1)];
    if (guard.active) {
        // A handler of this channel is waiting in a box: keep the bytes for later.
        guard.Queue(data, count);
        return;
    }
    guard.active = true;
    guard.dropRest = false;
    Consume(host, ch, data, count);
    while (!guard.pending.empty()) {
        guard.draining.swap(guard.pending);
        guard.pending.clear();
        Consume(host, ch, guard.draining.data(), guard.draining.size());
        guard.draining.clear();
    }
    guard.active = false;
    host.ChannelActivity();
}

void ReceiveError(Host& host, int ch) {
    ChannelState& c = host.ch[ch];
    c.RxLength = 0;
    host.receiveGuards[static_cast<std::size_t>(ch - 1)].Drop();
    // The running operation cannot trust its next reply any more: it ends here, failed, like
    // any other failure, so that a new command never starts on top of it.
    if (c.Busy) ReportStatus(host, ch, kStatusCommError);
    host.ChannelActivity();
}

void Hangup(Host& host, int ch) {
    // The operation still ends by its time-out, whose line comes seconds later and names no
    // cause: the operator learns of the pulled cable now, and the outcome keeps the cause.
    const std::string line = Format("port %s hung up", host.ch[ch].PortName.c_str());
    host.log.ChannelLog(ch, line);
    if (host.ch[ch].Busy) {
        OperationOutcome& outcome = host.ch.OutcomeOf(ch);
        outcome.hungUp = true;
        outcome.message = Format("Channel %d: ", ch) + line;
    }
    host.Port(ch).Close();
    host.ch[ch].Connected = 0;
    auto& list = host.form.ComboBoxCOM;
    const std::size_t index = static_cast<std::size_t>(ch - 1);
    if (index < list.items.size()) list.items.erase(list.items.begin() + static_cast<long>(index));
    if (list.items.empty()) list.text = "请连接设备......";
    host.events.Publish(ChannelEvent{EventKind::UnitLost, ch});
    host.ChannelActivity();
}

void IdentifyReply(Host& host, int ch) {
    LinkBuffers& link = host.Link(ch);
    std::size_t length = 0;
    if (DecodeFrame(link, length) != kResultOk) return;
    if (link.packet[0] == kRunReportCode) {
        HandleRunReport(host, ch);
        return;
    }
    ChannelState& c = host.ch[ch];
    // A fresh copy each time: one unit's longer model text must not become what the next unit
    // is compared with.
    std::string model = kExpectedModel;
    if (CheckIdentity(link, length, model)) {
        c.Connected = 1;
        c.OpCode = opIdle;
        c.TimeoutTicks = kTimeoutIdentify;
        if (ch == 1) host.form.InfoPanel = model;
        host.log.ChannelLog(ch, Format("找到设备：%s!", model.c_str()));
        ++host.ch.DevicesFound;
        ChannelEvent e{EventKind::UnitFound, ch};
        e.message = model;
        host.events.Publish(e);
    } else {
        c.Connected = 0;
        host.form.InfoPanel = "未找到设备！";
        host.log.ChannelLog(ch, "未找到设备!");
    }
}

void SendSync(Host& host, int ch) {
    host.Port(ch).Write(kSyncFrame, sizeof kSyncFrame);
}

namespace {

std::string ClaimUnits(Host& host) {
    return host.claimUnits ? host.claimUnits() : std::string();
}

}  // namespace

void EnumeratePorts(Host& host) {
    auto& list = host.form.ComboBoxCOM;
    // Even a test-open could take a port from under the program that owns the units, in the
    // moment between its closing and its opening the port again in a search of its own.
    const bool ours = ClaimUnits(host).empty();
    if (!ours) host.channelCountOpen = true;
    host.ch.socketOfPort.clear();
    for (const SerialDevice& d :
         ours ? host.platform.devices.List() : std::vector<SerialDevice>{}) {
        if (d.deviceName.rfind(kDevicePrefix, 0) != 0) continue;
        const PortAccess access = host.platform.devices.Probe(d.portName);
        if (access == PortAccess::Usable) {
            list.AddSorted(d.portName);
            host.ch.socketOfPort[d.portName] = SocketName(d);
        }
        // A unit the user may not use would otherwise just be missing, with no reason given.
        if (access == PortAccess::NoPermission)
            host.log.AddInfoLine(
                Format(kNoPermissionLine, d.portName.c_str(), d.deviceName.c_str()));
    }
    list.text = list.items.empty() ? "无可用的串口" : list.items.back();
}

void BindPort(Host& host, int ch, const std::string& portName) {
    ChannelState& c = host.ch[ch];
    c.PortName = portName;
    const auto socket = host.ch.socketOfPort.find(portName);
    c.socket = socket != host.ch.socketOfPort.end() ? socket->second : portName;
}

void DiscoverDevices(Host& host) {
    if (const std::string refusal = ClaimUnits(host); !refusal.empty()) {
        host.log.AddInfoLine(refusal);
        host.dialogs().MessageBox(refusal, BoxIcon::Warning, BoxButtons::Ok);
        return;
    }
    auto& list = host.form.ComboBoxCOM;
    list.Clear();
    for (int n = 1; n <= host.ch.ChannelCount; ++n) {
        ChannelState& c = host.ch[n];
        c.RxLength = 0;
        c.Connected = 0;
        const bool running = c.Busy;
        c.Busy = 0;
        Gauge& g = host.GaugeOf(n);
        g.enabled = false;
        g.progress = 0;
        g.red = false;
        if (running) Interrupted(host, n, "device search");
    }
    // The units may sit in other sockets now: no channel keeps its hold or its count.
    host.events.Publish(ChannelEvent{EventKind::SearchStarted});
    ClosePorts(host, 1, host.ch.ChannelCount);
    EnumeratePorts(host);
    if (host.channelCountOpen) {
        host.channelCountOpen = false;
        host.ch.ChannelCount = list.items.size() > 4 ? 8 : 4;
        ApplyGaugeLayout(host);
    }
    // Channels are bound to the list as it stands now. A unit that hangs up during one of the
    // waits below takes its entry out of the list, and the ports of the channels after it must
    // not shift.
    const std::vector<std::string> ports = list.items;
    for (std::size_t i = 0; i < ports.size() && i < host.ch.ChannelCount; ++i) {
        const int n = static_cast<int>(i) + 1;
        ChannelState& c = host.ch[n];
        host.log.AddInfoLine(Format("查找设备%d............", n));
        c.Connected = 0;
        c.TimeoutTicks = kTimeoutIdentify;
        BindPort(host, n, ports[i]);
        SerialPort& port = host.Port(n);
        port.SetName(c.PortName);
        port.Open();
        host.clock().Wait(10);
        if (port.IsOpen()) SendSync(host, n);
    }
    ChannelEvent done{EventKind::SearchDone};
    done.value =
        static_cast<std::uint32_t>(std::min<std::size_t>(ports.size(), host.ch.ChannelCount));
    host.events.Publish(done);
}

bool WritePacket(Host& host, int ch, std::size_t length) {
    LinkBuffers& link = host.Link(ch);
    const std::size_t n =
        EncodeFrame(link.packet.data(), length, link.transmit.data(), link.transmit.size());
    return n != 0 && host.Port(ch).Write(link.transmit.data(), n);
}

}  // namespace vexlon
