// Reply handling: every reply of a Connected channel is checked and handed to the handler of
// the channel's operation.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexlon {

struct Host;

// One cut frame of a Connected channel.
void HandleReply(Host& host, int ch);
// Chooses the handler by OpCode; status is what CheckReply made of the reply.
void DispatchReply(Host& host, int ch, std::uint8_t status, std::size_t length);

}  // namespace vexlon
