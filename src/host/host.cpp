/*
 * Constructs the Host with its log on the platform clock and places the channel gauges and the log
 * pane for the channel count.
 */
#include "host/host.h"

namespace vexlon {

Host::Host(const Platform& p) : platform(p), log(p.clock) {}

void ApplyGaugeLayout(Host& host) {
    const bool eight = host.ch.ChannelCount > 4;
    const int firstTop = eight ? 317 : 393;
    for (int n = 1; n <= kMaxChannels; ++n) {
        Gauge& g = host.GaugeOf(n);
        const bool shown = eight || n <= 4;
        g.visible = shown;
        // Rows are 19 apart, so with eight channels channel 3 sits at 317 + 38 = 355; a hidden
        // gauge gets top 0.
        g.top = shown ? firstTop + 19 * (n - 1) : 0;
    }
    host.form.InfoMemoHeight = eight ? 278 : 356;
}

std::unique_ptr<Host> MakeHost(const Platform& platform) {
    return std::make_unique<Host>(platform);
}

}  // namespace vexlon
