/*
 * Builds a Host's Platform from one QtPlatform and wires each port's events into that host.
 */
#include "platform/qt_platform.h"

#include <memory>

#include "channel/transport.h"

namespace vexlon {

Platform QtPlatform::For(Random& random, Dialogs& dialogs) {
    // The ports are pointers into this object's array, valid only while this QtPlatform lives.
    Platform p{clock, random, dialogs, devices, {}};
    for (std::size_t i = 0; i < ports.size(); ++i)
        p.ports[i] = &ports[i];
    return p;
}

void ConnectPorts(std::array<QtSerialPort, kMaxChannels>& ports, Host& host,
                  const std::function<void(const std::string&)>& diagnostic) {
    // One shared advice gives one long-timer line per run; its port list is read from the host's
    // COM combo box whenever it is asked.
    auto advice = std::make_shared<RunLatencyAdvice>();
    advice->SetRunPorts([&host] { return host.form.ComboBoxCOM.items; });
    // Channel ch uses ports[ch - 1], so channel 1 is ports[0].
    for (int ch = 1; ch <= kMaxChannels; ++ch) {
        QtSerialPort::Events e;
        e.received = [&host, ch](const std::uint8_t* data, std::size_t count) {
            ReceiveData(host, ch, data, count);
        };
        e.receiveError = [&host, ch] { ReceiveError(host, ch); };
        e.hangup = [&host, ch] { Hangup(host, ch); };
        e.diagnostic = diagnostic;
        e.information = [&host](const std::string& text) { host.log.AddInfoLine(text); };
        ports[static_cast<std::size_t>(ch - 1)].SetEvents(std::move(e));
        ports[static_cast<std::size_t>(ch - 1)].ShareLatencyAdvice(advice);
    }
}

}  // namespace vexlon
