#include "channel/offline.h"

#include <string>
#include <vector>

#include "channel/dispatch.h"
#include "channel/operation.h"
#include "channel/port_close.h"
#include "channel/requests.h"
#include "channel/transport.h"
#include "host/host.h"

namespace vexlon {

namespace {

// A freshly opened port is given a moment before the restart goes out.
constexpr unsigned kSettleMs = 30;

}  // namespace

void StartOfflineProgrm1Click(Host& host) {
    host.log.AddInfoLine("Start Off-Line Programming......");
    auto& list = host.form.ComboBoxCOM;
    list.Clear();
    const int count = host.ch.ChannelCount;
    for (int n = 1; n <= count; ++n) {
        ChannelState& c = host.ch[n];
        c.RxLength = 0;
        c.Connected = 0;
        const bool running = c.Busy;
        c.Busy = 0;
        host.GaugeOf(n).SetProgress(0);
        if (running) Interrupted(host, n, "off-line start");
    }
    ClosePorts(host, 1, count);
    EnumeratePorts(host);
    PublishRunStart(host, CommandId::Offline);
    // Bound to the list as it stands now: a unit hanging up during a pause takes its entry out.
    const std::vector<std::string> ports = list.items;
    for (std::size_t i = 0; i < ports.size() && i < static_cast<std::size_t>(count); ++i) {
        const int n = static_cast<int>(i) + 1;
        ChannelState& c = host.ch[n];
        c.TimeoutTicks = kTimeoutOfflineOpen;
        BindPort(host, n, ports[i]);
        SerialPort& port = host.Port(n);
        port.SetName(c.PortName);
        port.Open();
        host.clock().Wait(kSettleMs);
        if (port.IsOpen()) SendRestart(host, n);
    }
}

}  // namespace vexlon
