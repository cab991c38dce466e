// What the tool's report learns of each channel: it hears the channel events while a command
// runs and keeps the last end and any hold of every channel. Nothing is read from a log line or
// a box.
#pragma once

#include <array>
#include <string>

#include "host/channel_events.h"
#include "host/channel_state.h"

namespace vexlon {
struct Host;
}

namespace vexlon::cli {

struct ChannelEnd {
    bool ended = false;
    Outcome outcome = Outcome::None;
    int status = -1;
    std::string message;
    bool held = false;  // the end held the channel
};

class ChannelEnds {
  public:
    explicit ChannelEnds(Host& host);
    ~ChannelEnds();
    ChannelEnds(const ChannelEnds&) = delete;
    ChannelEnds& operator=(const ChannelEnds&) = delete;

    const ChannelEnd& Of(int channel) const { return ends_[static_cast<std::size_t>(channel - 1)]; }

  private:
    void Hear(const ChannelEvent& e);

    Host& host_;
    std::array<ChannelEnd, kMaxChannels> ends_{};
};

}  // namespace vexlon::cli
