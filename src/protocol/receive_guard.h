// Keeps a channel's reply handling from running re-entrantly: bytes that arrive while a handler
// of the same channel waits in a modal box are queued and handled after it returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "protocol/link_buffers.h"

namespace vexlon {

struct ReceiveGuard {
    bool active = false;
    // Set by a receive error: what is left of the bytes being handled came before the error and
    // is dropped with the rest of the receive buffer.
    bool dropRest = false;
    std::vector<std::uint8_t> pending;
    std::vector<std::uint8_t> draining;

    ReceiveGuard() {
        pending.reserve(kReceiveBufferSize);
        draining.reserve(kReceiveBufferSize);
    }
    // Bounded: a unit answers one request at a time, so more than a receive buffer's worth of
    // bytes while a box is open can only be noise; the excess is dropped.
    void Queue(const std::uint8_t* data, std::size_t count) {
        const std::size_t room = pending.capacity() - pending.size();
        if (count > room) count = room;
        pending.insert(pending.end(), data, data + count);
    }
    // A receive error: nothing received before it can be trusted any more.
    void Drop() {
        pending.clear();
        dropRest = active;
    }
};

}  // namespace vexlon
